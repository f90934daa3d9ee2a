#pragma once

#include "core/String.h"

#include <cstdint>
#include <memory>

class CKvXMLReader;
class IKvSettingsObject;

/// Gives back one reference of a settings object.
struct CKvSettingsObjectRelease {
    void operator()(IKvSettingsObject* object) const;
};

/// One reference of a settings object.
using CKvSettingsObjectPtr = std::unique_ptr<IKvSettingsObject, CKvSettingsObjectRelease>;

/// A whole object (a grading, a mask) that lives under a key of a settings store and is written into the store's
/// file as an XML sub-tree. Reference counted: each holder owns one reference and gives it back with `Release`.
class IKvSettingsObject {
public:
    virtual ~IKvSettingsObject() = default;
    /// Appends the object's element, its start tag at `indent` blanks; the element name is the one its factory is
    /// registered under, so that reading finds the factory again.
    virtual void WriteXml(CKvString& out, std::uint32_t indent) const = 0;
    /// A new object with one reference, the caller's.
    [[nodiscard]] virtual CKvSettingsObjectPtr Clone() const = 0;
    /// Drops one reference; the object deletes itself at zero.
    virtual void Release() = 0;
};

inline void CKvSettingsObjectRelease::operator()(IKvSettingsObject* object) const {
    if (object) object->Release();
}

/// Builds settings objects from the XML of a store's file; registered with the store per element name.
class IKvSettingsObjectFactory {
public:
    virtual ~IKvSettingsObjectFactory() = default;
    /// Reads a new object from the reader, which holds the children of the object's element as a document of its
    /// own. Null when reading fails.
    [[nodiscard]] virtual CKvSettingsObjectPtr CreateFromXml(CKvXMLReader& reader) = 0;
};
