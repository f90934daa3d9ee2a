#pragma once

#include <string>

/// A fresh folder under the system's temporary folder for the lifetime of one test, removed with everything in it
/// when the object ends (symbolic links inside are removed, never followed). It also stands in as the user's
/// configuration home: XDG_CONFIG_HOME points into it until the object ends, so the user folder
/// (Velmora/Tintara/6.0/) of code under test is a fresh one too. Not for use by two threads at once.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    /// The folder, with a trailing '/'.
    [[nodiscard]] const std::string& Path() const { return m_path; }
    /// Path() + name; the name may hold sub-folders ("a/b.txt").
    [[nodiscard]] std::string File(const std::string& name) const { return m_path + name; }
    /// The user folder that the code under test sees, with a trailing '/'. Created on construction.
    [[nodiscard]] const std::string& UserFolder() const { return m_userFolder; }

    /// Writes bytes to Path() + name, creating missing sub-folders; aborts the test run when that fails.
    void WriteFile(const std::string& name, const std::string& bytes) const;
    /// The bytes of Path() + name, empty when it cannot be read.
    [[nodiscard]] std::string ReadFile(const std::string& name) const;

private:
    std::string m_path;
    std::string m_userFolder;
    bool m_hadConfigHome = false;
    std::string m_savedConfigHome;
};
