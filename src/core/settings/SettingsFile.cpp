// The persistent form of a settings store: the flat map of dotted keys as a tree of nested XML elements.
//
//   <?xml version="1.0" ?>
//
//   <values>
//     <Playback>
//       <BaseFps>"24"</BaseFps>
//     </Playback>
//   </values>
//
// Two blanks of indent per level, each value in double quotes on the line of its element (a double quote inside
// written twice), no attributes, no other escapes. In a file every line feed is written as CR LF; a store over a
// text buffer keeps bare line feeds.

#include "core/XMLQuoting.h"
#include "core/XMLReader.h"
#include "core/settings/Settings.h"
#include "platform/FileIo.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" ?>\n\n";

// A file is read whole, so its size bounds the nesting that recursion can meet; this keeps a hostile file from
// exhausting the stack. No settings tree comes near it.
constexpr int kMaxNesting = 1000;

bool IsNameStart(char c) {
    return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsNameChar(char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-';
}
bool IsWhite(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Only names that the reader accepts are written: a key part that is empty, starts with a digit or holds another
// character would make the whole file unreadable, and with it every key after it.
bool IsWritableName(std::string_view name) {
    return !name.empty() && IsNameStart(name[0]) && std::all_of(name.begin(), name.end(), IsNameChar);
}

}  // namespace

// One key part with its sub-keys; exists only during one Save.
struct CKvSettings::KeyNode {
    CKvString name;  // the spelling first met
    const CKvProperty* property = nullptr;
    const IKvSettingsObject* object = nullptr;
    std::vector<std::unique_ptr<KeyNode>> children;      // in the order first met
    std::unordered_map<std::string, std::size_t> index;  // upper-cased name -> child

    KeyNode& Child(std::string_view head) {
        std::string upper(head);
        for (char& c : upper) c = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
        const auto [found, added] = index.try_emplace(upper, children.size());
        if (added) {
            children.push_back(std::make_unique<KeyNode>());
            children.back()->name = CKvString(head);
        }
        return *children[found->second];
    }

    // Empty parts vanish ("a..b", ".a", "a."), and keys that differ only in case share nodes.
    template <class Item>
    void Insert(std::string_view key, Item item) {
        while (!key.empty() && key.front() == '.') key.remove_prefix(1);
        const std::size_t dot = key.find('.');
        KeyNode& child = Child(key.substr(0, dot));
        const std::string_view rest = dot == std::string_view::npos ? std::string_view() : key.substr(dot + 1);
        if (!rest.empty()) {
            child.Insert(rest, item);
        } else if constexpr (std::is_same_v<Item, const CKvProperty*>) {
            child.property = item;
        } else {
            child.object = item;
        }
    }

    // The children in the order they are written: by name when sorted, else in the order of a case-insensitive
    // string map (the hash of the upper-cased name, equal hashes in the order first met).
    [[nodiscard]] std::vector<const KeyNode*> Ordered(bool sorted) const {
        std::vector<const KeyNode*> nodes;
        for (const auto& child : children) nodes.push_back(child.get());
        if (sorted) {
            std::stable_sort(nodes.begin(), nodes.end(), [](const KeyNode* a, const KeyNode* b) {
                return a->name.Compare(b->name, EStringCompare::NoCase, true) < 0;
            });
        } else {
            std::stable_sort(nodes.begin(), nodes.end(), [](const KeyNode* a, const KeyNode* b) {
                return a->name.Crc32(true) < b->name.Crc32(true);
            });
        }
        return nodes;
    }

    void Write(std::string& out, std::uint32_t indent, bool writeEmpty, bool sorted) const {
        if (!IsWritableName(name.View())) return;
        const std::string blanks(indent, ' ');
        if (!children.empty()) {
            out += blanks + "<" + name.Str() + ">\n";
            for (const KeyNode* child : Ordered(sorted)) child->Write(out, indent + 2, writeEmpty, sorted);
            out += blanks + "</" + name.Str() + ">\n";
        } else if (property && (writeEmpty || !property->GetString().IsEmpty())) {
            out += blanks + "<" + name.Str() + ">";
            AppendQuotedXMLValue(out, property->GetString().View());
            out += "</" + name.Str() + ">\n";
        } else if (object) {  // also under a key whose empty value is not written
            CKvString text;
            object->WriteXml(text, indent);
            out += text.View();
        }
    }
};

std::unique_ptr<CKvSettings::KeyNode> CKvSettings::BuildKeyTree() const {
    auto root = std::make_unique<KeyNode>();
    root->name = m_rootElement;
    for (const auto& entry : m_properties)
        root->Insert(entry.key.View(), static_cast<const CKvProperty*>(entry.value.get()));
    for (const auto& entry : m_objects)
        root->Insert(entry.key.View(), static_cast<const IKvSettingsObject*>(entry.value));
    return root;
}

bool CKvSettings::Save(bool sorted) {
    CKvMutexLock lock(&m_mutex);
    std::string text(kDeclaration);
    BuildKeyTree()->Write(text, 0, m_writeEmpty, sorted);
    if (m_textBuffer) {
        *m_textBuffer = CKvString(std::string_view(text));
        return true;
    }
    if (m_filePath.IsEmpty()) return false;
    std::string file;
    file.reserve(text.size() + text.size() / 16);
    // A line feed that already follows a carriage return is not widened again: the reader keeps the CR of a value
    // read from a file, so a value with a line break would otherwise gain another CR at every save.
    char previous = 0;
    for (const char c : text) {
        if (c == '\n' && previous != '\r') file += '\r';
        file += c;
        previous = c;
    }
    // Replaced whole through a synced temporary file: a failed write leaves the old file as it was.
    return platform::ReplaceFile(m_filePath.Str(), file).Ok();
}

// The reader of the settings grammar. It reads a text in place and stores what the root element holds.
class CKvSettings::CFileParser {
public:
    CFileParser(CKvSettings& store, std::string_view text) : m_store(store), m_text(text) {}

    // The whole text: elements at the top level with white space and skipped markup around them.
    [[nodiscard]] bool ParseDocument() {
        std::size_t position = 0;
        while (position < m_text.size()) {
            const std::optional<std::size_t> next = ParseElement(CKvString(), position, false, 0);
            if (!next) return false;
            if (m_text.substr(*next, 2) == "</") return false;  // a closing tag at the top level
            position = SkipWhitespaceAndMarkup(*next);
        }
        return true;
    }

private:
    [[nodiscard]] std::size_t SkipWhitespace(std::size_t position) const {
        while (position < m_text.size() && IsWhite(m_text[position])) ++position;
        return position;
    }

    // Also skips "<!...>" and "<?...>" constructs, which end at their first ">".
    [[nodiscard]] std::size_t SkipWhitespaceAndMarkup(std::size_t position) const {
        for (;;) {
            position = SkipWhitespace(position);
            if (position + 1 >= m_text.size() || m_text[position] != '<' ||
                (m_text[position + 1] != '!' && m_text[position + 1] != '?'))
                return position;
            const std::size_t close = m_text.find('>', position);
            if (close == std::string_view::npos) return m_text.size();
            position = close + 1;
        }
    }

    [[nodiscard]] bool At(std::size_t position, char c) const {
        return position < m_text.size() && m_text[position] == c;
    }

    // The key of a path inside the root element ("values.Playback.BaseFps" gives "Playback.BaseFps"); nothing for
    // paths outside it.
    [[nodiscard]] std::optional<CKvString> KeyOf(const CKvString& path) const {
        const CKvString& root = m_store.m_rootElement;
        if (path.GetLength() <= root.GetLength() + 1 || path.GetAt(root.GetLength()) != '.' ||
            !path.StartsWith(root, false))
            return std::nullopt;
        return path.Mid(root.GetLength() + 1);
    }

    // One element and its content. The position after its closing tag; the position itself at the end of the
    // text or at a closing tag; nothing on a breach of the grammar.
    std::optional<std::size_t> ParseElement(const CKvString& parentPath, std::size_t position, bool insideObject,
                                            int depth) {
        position = SkipWhitespaceAndMarkup(position);
        if (position >= m_text.size()) return position;
        if (m_text[position] != '<') return std::nullopt;
        if (At(position + 1, '/')) return position;
        if (depth >= kMaxNesting) return std::nullopt;

        // "<", optional white space, the name, optional white space, ">".
        position = SkipWhitespace(position + 1);
        const std::size_t nameStart = position;
        if (position >= m_text.size() || !IsNameStart(m_text[position])) return std::nullopt;
        while (position < m_text.size() && (IsNameChar(m_text[position]) || (insideObject && m_text[position] == '.')))
            ++position;
        const std::string_view name = m_text.substr(nameStart, position - nameStart);
        position = SkipWhitespace(position);
        if (!At(position, '>')) return std::nullopt;
        const CKvString path = parentPath.IsEmpty() ? CKvString(name) : parentPath + "." + CKvString(name);
        position = SkipWhitespaceAndMarkup(position + 1);

        if (At(position, '<')) {
            IKvSettingsObjectFactory* factory = insideObject ? nullptr : m_store.m_factories.Find(CKvString(name));
            const std::size_t innerStart = position;
            while (At(position, '<') && !At(position + 1, '/')) {
                const auto child = ParseElement(path, position, insideObject || factory, depth + 1);
                if (!child) return std::nullopt;
                position = SkipWhitespaceAndMarkup(*child);
            }
            if (factory) {
                if (const auto key = KeyOf(path)) {
                    if (!CreateObject(*factory, *key, m_text.substr(innerStart, position - innerStart)))
                        return std::nullopt;
                }
            }
        } else if (At(position, '"')) {
            std::string value;
            for (++position;; ++position) {
                if (position >= m_text.size()) return std::nullopt;  // no closing quote
                if (m_text[position] != '"') {
                    value += m_text[position];
                } else if (At(position + 1, '"')) {
                    value += '"';  // a doubled quote stands for one
                    ++position;
                } else {
                    break;
                }
            }
            if (!insideObject) {
                if (const auto key = KeyOf(path)) {
                    // A key met earlier in the same text is replaced.
                    m_store.m_properties.Set(*key, std::make_unique<CKvProperty>(CKvString(), CKvString(value)));
                }
            }
            position = SkipWhitespace(position + 1);
        } else {
            return std::nullopt;
        }

        // "</", the same name in any case, optional white space, ">".
        if (!At(position, '<') || !At(position + 1, '/')) return std::nullopt;
        position += 2;
        const std::string_view closing = m_text.substr(position, name.size());
        if (!CKvString(closing).EqualsNoCase(CKvString(name).GetText())) return std::nullopt;
        position = SkipWhitespace(position + name.size());
        if (!At(position, '>')) return std::nullopt;
        return position + 1;
    }

    // The object's children as a document of their own, read by its factory; a null object removes the key's.
    bool CreateObject(IKvSettingsObjectFactory& factory, const CKvString& key, std::string_view inner) {
        std::string document(kDeclaration);
        document += inner;
        CKvXMLReader reader;
        if (!reader.Open(CKvString(std::string_view(document)), false)) return false;
        CKvSettingsObjectPtr object;
        try {
            object = factory.CreateFromXml(reader);
        } catch (const CKvXMLParseError&) {
            object = nullptr;  // a factory that cannot read its element gives no object
        }
        m_store.PutObject(key, std::move(object));
        return true;
    }

    CKvSettings& m_store;
    const std::string_view m_text;
};

bool CKvSettings::ReadSource(std::string& text) const {
    if (m_textBuffer) {
        text = m_textBuffer->Str();
        return true;
    }
    if (m_filePath.IsEmpty()) return false;
    return platform::ReadWholeFile(m_filePath.Str(), text).Ok() && !text.empty();
}

bool CKvSettings::Load() {
    CKvMutexLock lock(&m_mutex);
    std::string text;
    if (!ReadSource(text)) return false;  // nothing read: the store stays as it was
    m_properties.RemoveAll();
    // The text ends at its first NUL, as a C string would.
    text.resize(std::char_traits<char>::length(text.c_str()));
    return CFileParser(*this, text).ParseDocument();
}
