/*
 * Turns a version record into nested, length-prefixed nodes and finds values in such bytes again.
 * Building works from the leaves up: each node is finished as its own byte vector before its
 * parent copies it in, since a parent's length covers its children. Reading works from the root
 * down: a node is accepted only if it fits inside its parent, then its children are walked in
 * turn, once for each part of the path. Results point into the caller's bytes, which must
 * therefore outlive them.
 */
#include "platform/versionblock.h"

#include <stdexcept>

namespace platform {

namespace {

constexpr std::uint16_t kTextType = 1;
constexpr std::uint16_t kBinaryType = 0;
// Static storage, so that a query may hand out a pointer to it for a node without a value.
constexpr char16_t kEmptyText[1] = {0};

// Putting the bytes together one by one works at any address and with either byte order of the
// machine.
std::uint16_t read16(const std::uint8_t *p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
// shifted into the sign bit.
std::uint32_t read32(const std::uint8_t *p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Rounds up to a multiple of four and leaves multiples alone: 30 gives 32, and 32 stays 32.
std::size_t alignUp4(std::size_t offset)
{
    return (offset + 3) & ~std::size_t(3);
}

// --- Building -------------------------------------------------------------------------------------

void append16(std::vector<std::uint8_t> &out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void append32(std::vector<std::uint8_t> &out, std::uint32_t value)
{
    append16(out, static_cast<std::uint16_t>(value));
    append16(out, static_cast<std::uint16_t>(value >> 16));
}

void appendText(std::vector<std::uint8_t> &out, std::u16string_view text)
{
    for (const char16_t c : text)
        append16(out, static_cast<std::uint16_t>(c));
    append16(out, 0);
}

void pad4(std::vector<std::uint8_t> &out)
{
    out.resize(alignUp4(out.size()), 0);
}

// Refuses what a 16-bit field cannot hold instead of cutting it off, which would leave a block
// whose lengths contradict its contents.
std::uint16_t checkedLength(std::size_t length)
{
    if (length > 0xFFFF)
        throw std::length_error("version block larger than 64 KiB");
    return static_cast<std::uint16_t>(length);
}

// One node: header, key, value and children. Its wLength ends with its last byte, without the
// padding that the next sibling puts before itself. Nodes start on 32-bit boundaries, so padding
// relative to the node's start is padding relative to the block's.
std::vector<std::uint8_t> makeNode(std::u16string_view key, std::uint16_t type, std::uint16_t valueLength,
                                   const std::vector<std::uint8_t> &value,
                                   const std::vector<std::vector<std::uint8_t>> &children)
{
    // The six header bytes are reserved as zeros and filled in at the end, when the node's full
    // size is known. A "Translation" node with one pair takes 6 bytes of header and 24 of key, is
    // padded from 30 to 32, and ends at 36 with its 4-byte value.
    std::vector<std::uint8_t> node(kVersionNodeHeaderSize, 0);
    appendText(node, key);
    if (!value.empty()) {
        pad4(node);
        node.insert(node.end(), value.begin(), value.end());
    }
    // Padding goes before a child and not after it, so the last child adds none to the parent's
    // length.
    for (const auto &child : children) {
        pad4(node);
        node.insert(node.end(), child.begin(), child.end());
    }
    // Each level passes through this check, so a tree that grows too large throws at the first
    // node that exceeds the limit.
    const std::uint16_t length = checkedLength(node.size());
    node[0] = static_cast<std::uint8_t>(length);
    node[1] = static_cast<std::uint8_t>(length >> 8);
    node[2] = static_cast<std::uint8_t>(valueLength);
    node[3] = static_cast<std::uint8_t>(valueLength >> 8);
    node[4] = static_cast<std::uint8_t>(type);
    node[5] = static_cast<std::uint8_t>(type >> 8);
    return node;
}

std::vector<std::uint8_t> encodeFixedFileInfo(const FixedFileInfo &info)
{
    std::vector<std::uint8_t> out;
    // The order of this list is the stored layout and must match the list in
    // decodeFixedFileInfo().
    for (const std::uint32_t word :
         {info.signature, info.strucVersion, info.fileVersionMS, info.fileVersionLS, info.productVersionMS,
          info.productVersionLS, info.fileFlagsMask, info.fileFlags, info.fileOS, info.fileType,
          info.fileSubtype, info.fileDateMS, info.fileDateLS})
        append32(out, word);
    return out;
}

// A text value: wValueLength counts its characters with the terminating zero, as resource compilers
// write it; an empty text is stored without any value at all.
std::vector<std::uint8_t> makeStringNode(const VersionString &value)
{
    std::vector<std::uint8_t> text;
    if (!value.text.empty())
        appendText(text, value.text);
    // The text "1.0" takes 8 bytes with its zero, so its value length is 4.
    return makeNode(value.name, kTextType, checkedLength(text.size() / 2), text, {});
}

// --- Reading --------------------------------------------------------------------------------------

struct Node
{
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t keyBegin = 0;
    std::size_t keyLength = 0; // characters, without the terminating zero
    std::size_t valueBegin = 0;
    std::size_t childrenBegin = 0;
    std::uint16_t valueLength = 0;
    bool text = false;
};

// Reads the node at `begin`, which must lie inside [begin, limit) with everything it declares.
bool parseNode(const std::uint8_t *block, std::size_t begin, std::size_t limit, Node &node)
{
    // Testing begin against limit first keeps the unsigned subtraction from wrapping around.
    if (begin > limit || limit - begin < kVersionNodeHeaderSize)
        return false;
    const std::uint16_t length = read16(block + begin);
    if (length < kVersionNodeHeaderSize || length > limit - begin)
        return false;
    node.begin = begin;
    node.end = begin + length;
    node.valueLength = read16(block + begin + 2);
    node.text = read16(block + begin + 4) == kTextType;

    node.keyBegin = begin + kVersionNodeHeaderSize;
    std::size_t pos = node.keyBegin;
    // Two bytes must remain before each read, so a key without its zero stops at the node's end
    // and not beyond it.
    while (pos + 2 <= node.end && read16(block + pos) != 0)
        pos += 2;
    if (pos + 2 > node.end)
        return false; // the key runs to the end of the node without its zero
    node.keyLength = (pos - node.keyBegin) / 2;

    node.valueBegin = alignUp4(pos + 2);
    // Without a value, the children's offset may lie at or past the node's end; findChild() takes
    // that as an empty list.
    if (node.valueLength == 0) {
        node.childrenBegin = node.valueBegin;
        return true;
    }
    if (node.valueBegin >= node.end)
        return false;
    const std::size_t room = node.end - node.valueBegin;
    if (node.text) {
        // Some writers count a text value in bytes rather than characters, so its declared size
        // may run past the node; what counts is that the text ends with a zero inside the node.
        std::size_t at = node.valueBegin;
        while (at + 2 <= node.end && read16(block + at) != 0)
            at += 2;
        if (at + 2 > node.end)
            return false;
        // With a text of 8 bytes whose length was counted in bytes, the declared size comes to 16;
        // limiting it to the room left keeps the children's offset from running more than padding
        // beyond the node.
        const std::size_t declared = std::size_t(node.valueLength) * 2;
        node.childrenBegin = alignUp4(node.valueBegin + (declared < room ? declared : room));
    } else {
        // A binary value has no terminator to go by, so its declared size must fit as it stands.
        if (node.valueLength > room)
            return false;
        node.childrenBegin = alignUp4(node.valueBegin + node.valueLength);
    }
    return true;
}

char16_t foldAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// Lengths are compared first, so a name that is merely the beginning of a key does not match.
bool keyEquals(const std::uint8_t *block, const Node &node, std::u16string_view name)
{
    if (node.keyLength != name.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<char16_t>(read16(block + node.keyBegin + 2 * i));
        if (foldAscii(c) != foldAscii(name[i]))
            return false;
    }
    return true;
}

// Looks for the child of `parent` named `name`. Children follow one another on 32-bit boundaries;
// a zero length word ends the list (padding some writers leave at the end of a parent).
VersionQuery findChild(const std::uint8_t *block, const Node &parent, std::u16string_view name, Node &found)
{
    std::size_t pos = parent.childrenBegin;
    for (;;) {
        pos = alignUp4(pos);
        if (pos >= parent.end)
            return VersionQuery::NotFound;
        // The zero word must be tested before parsing, because parseNode() rejects a length below
        // the header size and trailing padding would then be reported as malformed.
        if (parent.end - pos >= 2 && read16(block + pos) == 0)
            return VersionQuery::NotFound;
        Node child;
        // The parent's end is the limit here, so a child cannot claim bytes that belong to the
        // parent's next sibling.
        if (!parseNode(block, pos, parent.end, child))
            return VersionQuery::Malformed;
        if (keyEquals(block, child, name)) {
            found = child;
            return VersionQuery::Found;
        }
        pos = child.end; // wLength is at least the header, so the walk always moves on
    }
}

} // namespace

FixedFileInfo decodeFixedFileInfo(const void *data)
{
    const auto *p = static_cast<const std::uint8_t *>(data);
    FixedFileInfo info;
    std::uint32_t *const words[] = {&info.signature,     &info.strucVersion,     &info.fileVersionMS,
                                    &info.fileVersionLS, &info.productVersionMS, &info.productVersionLS,
                                    &info.fileFlagsMask, &info.fileFlags,        &info.fileOS,
                                    &info.fileType,      &info.fileSubtype,      &info.fileDateMS,
                                    &info.fileDateLS};
    for (std::uint32_t *word : words) {
        *word = read32(p);
        p += 4;
    }
    return info;
}

std::u16string stringTableKey(VersionTranslation translation)
{
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    // Language 0x0409 and code page 0x04E4 join to 0x040904E4; taking four bits at a time from the
    // top gives "040904E4" with its leading zero.
    const std::uint32_t both = std::uint32_t(translation.language) << 16 | translation.codePage;
    std::u16string key;
    for (int shift = 28; shift >= 0; shift -= 4)
        key += digits[(both >> shift) & 0xF];
    return key;
}

std::vector<std::uint8_t> buildVersionBlock(const VersionRecord &record)
{
    std::vector<std::vector<std::uint8_t>> sections;
    if (!record.stringTables.empty()) {
        std::vector<std::vector<std::uint8_t>> tables;
        for (const VersionStringTable &table : record.stringTables) {
            std::vector<std::vector<std::uint8_t>> strings;
            for (const VersionString &value : table.values)
                strings.push_back(makeStringNode(value));
            tables.push_back(makeNode(table.key, kTextType, 0, {}, strings));
        }
        sections.push_back(makeNode(u"StringFileInfo", kTextType, 0, {}, tables));
    }
    // A list that is present but empty still yields a "VarFileInfo" section, whose "Translation"
    // node has no value.
    if (record.translations) {
        std::vector<std::uint8_t> pairs;
        for (const VersionTranslation &translation : *record.translations) {
            append16(pairs, translation.language);
            append16(pairs, translation.codePage);
        }
        // Binary lengths count bytes, so two pairs give 8.
        const auto var = makeNode(u"Translation", kBinaryType, checkedLength(pairs.size()), pairs, {});
        sections.push_back(makeNode(u"VarFileInfo", kTextType, 0, {}, {var}));
    }
    std::vector<std::uint8_t> fixed;
    if (record.fixed)
        fixed = encodeFixedFileInfo(*record.fixed);
    // Only the fixed info counts as the root's value; an empty `fixed` gives length 0, and the
    // sections then follow the key directly.
    return makeNode(kVersionRootKey, kBinaryType, checkedLength(fixed.size()), fixed, sections);
}

bool checkVersionBlockRoot(const void *block, std::size_t size, std::uint16_t &blockLength)
{
    const auto *bytes = static_cast<const std::uint8_t *>(block);
    Node root;
    if (!bytes || !parseNode(bytes, 0, size, root) || root.keyLength != kVersionRootKey.size())
        return false;
    // Unlike the path lookup, the root key must match in letter case as well.
    for (std::size_t i = 0; i < kVersionRootKey.size(); ++i) {
        if (read16(bytes + root.keyBegin + 2 * i) != kVersionRootKey[i])
            return false;
    }
    // The root starts at offset 0 and its length came from a 16-bit word, so the cast loses
    // nothing.
    blockLength = static_cast<std::uint16_t>(root.end);
    return true;
}

VersionQuery queryVersionBlock(const void *block, std::size_t size, std::u16string_view subBlock,
                               VersionValue &value)
{
    const auto *bytes = static_cast<const std::uint8_t *>(block);
    Node node;
    if (!bytes || !parseNode(bytes, 0, size, node))
        return VersionQuery::Malformed;

    // Each round descends one level. For "\VarFileInfo\Translation" the first part is empty and is
    // skipped, then the root's child and finally that child's own child are looked up.
    std::size_t pos = 0;
    while (pos < subBlock.size()) {
        const std::size_t separator = subBlock.find(u'\\', pos);
        const std::size_t partEnd = separator == std::u16string_view::npos ? subBlock.size() : separator;
        if (partEnd > pos) {
            Node child;
            const VersionQuery result = findChild(bytes, node, subBlock.substr(pos, partEnd - pos), child);
            if (result != VersionQuery::Found)
                return result;
            node = child;
        }
        // After the last part this steps one past the path's end, which ends the loop.
        pos = partEnd + 1;
    }

    value.text = node.text;
    if (node.valueLength == 0) {
        value.data = kEmptyText;
        value.length = 0;
    } else if (node.text) {
        // The declared count may exceed what is stored, so it is cut to the whole characters
        // between the value's start and the node's end.
        const std::size_t room = (node.end - node.valueBegin) / 2;
        value.data = bytes + node.valueBegin;
        value.length = static_cast<std::uint32_t>(node.valueLength < room ? node.valueLength : room);
    } else {
        value.data = bytes + node.valueBegin;
        value.length = node.valueLength;
    }
    return VersionQuery::Found;
}

std::u16string versionText(const void *block, std::size_t blockSize, const void *value, std::uint32_t length)
{
    const auto *begin = static_cast<const std::uint8_t *>(block);
    const auto *at = static_cast<const std::uint8_t *>(value);
    // An empty value points at a text of its own outside the block.
    if (!begin || !at || length == 0 || at < begin || at >= begin + blockSize)
        return {};
    // Counted in whole 16-bit units from the value to the end of the block, so an odd last byte is
    // never read as half a character.
    const std::size_t room = (blockSize - std::size_t(at - begin)) / 2;
    const std::size_t limit = length < room ? length : room;
    std::u16string text;
    for (std::size_t i = 0; i < limit; ++i) {
        const auto c = static_cast<char16_t>(read16(at + 2 * i));
        if (c == 0)
            break;
        text += c;
    }
    return text;
}

} // namespace platform
