/*
 * Reads, checks and writes one library index as a value tree. The bytes go through CheckedReader,
 * which builds the tree with every read bounded, and then through checkSchema, which compares the
 * nodes with the library's rules; parse joins the two. For an existing file load takes that path,
 * and on failure it tries to move the file aside before it rebuilds the tree, because save
 * replaces whatever stands at the index path. save runs the same schema check first, so a tree
 * that breaks the rules does not reach the disk.
 */
#include "libraries/store/PoolIndexStore.h"

#include "constants/Utilities.h"
#include "platform/StagedFile.h"

#include <algorithm>
#include <cstring>

namespace
{
// The framework's marks for the kinds of a stored value.
enum Marker : uint8_t
{
    // These numbers are part of the stored form: changing one would make existing index files
    // unreadable.
    markInt = 1,
    markTrue = 2,
    markFalse = 3,
    markDouble = 4,
    markString = 5,
    markInt64 = 6,
    markArray = 7,
    markBinary = 8,
    markUndefined = 9
};

// Deeper than any library nests its nodes; it bounds the reader's recursion on hostile data.
constexpr int maximumDepth = 8;

/** Reads the framework's value-tree stream form, but never past the data: every count and length is
    checked against what is left before it is used, so damaged bytes end the read instead of sending
    it through billions of empty reads or allocations. */
class CheckedReader
{
public:
    // Keeps a bare pointer into the block, so the block must outlive the reader.
    CheckedReader (const juce::MemoryBlock& bytes)
        : data (static_cast<const uint8_t*> (bytes.getData()))
        , size (bytes.getSize())
    {
    }

    // On failure the tree may be partly filled, so go by the return value and not by what it
    // holds.
    bool readTree (juce::ValueTree& out)
    {
        if (!readNode (out, 0))
            return false;
        if (position != size)
            return fail ("bytes after the index");
        return true;
    }

    const juce::String& getError() const { return error; }

private:
    // Cannot wrap below zero, because position moves forward only by amounts already checked
    // against what is left.
    size_t remaining() const { return size - position; }

    // Keeps the first reason only, and returns false so that a check can report and leave in one
    // statement.
    bool fail (const char* why)
    {
        if (error.isEmpty())
            error = juce::String (why) + " at byte " + juce::String ((juce::int64) position);
        return false;
    }

    bool readText (juce::String& out)
    {
        if (remaining() == 0)
            return fail ("unterminated text");
        const auto* start = data + position;
        // The search for the terminator stops at the end of the data, so text without one is
        // refused instead of being read past the block.
        const auto* end = static_cast<const uint8_t*> (std::memchr (start, 0, remaining()));
        if (end == nullptr)
            return fail ("unterminated text");
        out = juce::String::fromUTF8 (reinterpret_cast<const char*> (start), (int) (end - start));
        // Steps over the terminator as well: "name" takes five bytes.
        position += (size_t) (end - start) + 1;
        return true;
    }

    // The low seven bits of the first byte say how many bytes follow, lowest first, and its top
    // bit is the sign. The bytes 02 2C 01 give 300, 82 2C 01 give -300, and a single 00 gives 0.
    bool readCompressedInt (int& out)
    {
        if (remaining() < 1)
            return fail ("truncated count");
        const auto sizeByte = data[position++];
        const int count = sizeByte & 0x7F;
        if (count > 4)
            return fail ("malformed count");
        if (remaining() < (size_t) count)
            return fail ("truncated count");
        uint32_t value = 0;
        for (int i = 0; i < count; ++i)
            value |= (uint32_t) data[position++] << (8 * i);
        // A larger magnitude does not fit an int, so it is refused before the cast and the
        // negation.
        if (value > 0x7FFFFFFFu)
            return fail ("malformed count");
        out = (sizeByte & 0x80) != 0 ? -(int) value : (int) value;
        return true;
    }

    // A value is its length, a marker byte and the payload, with the marker counted in the length.
    // The bytes 01 05 01 2A 00 00 00 are a length of 5, the integer marker and the number 42.
    bool readValue (juce::var& out)
    {
        int length = 0;
        if (!readCompressedInt (length))
            return false;
        // A void value is stored as length zero, with no marker after it; a negative length is
        // taken the same way.
        if (length <= 0)
        {
            out = juce::var();
            return true;
        }
        if ((size_t) length > remaining())
            return fail ("value longer than the data");

        // The length is at least 1 and within the data here, so the marker can be read and
        // payloadSize cannot wrap.
        const auto marker = data[position];
        const auto* payload = data + position + 1;
        const auto payloadSize = (size_t) length - 1;
        const auto fixed = [&] (size_t expected) { return payloadSize == expected; };

        switch (marker)
        {
            case markInt:
                if (!fixed (4))
                    return fail ("malformed integer");
                out = (int) juce::ByteOrder::littleEndianInt (payload);
                break;
            case markInt64:
                if (!fixed (8))
                    return fail ("malformed integer");
                out = (juce::int64) juce::ByteOrder::littleEndianInt64 (payload);
                break;
            case markTrue:
            case markFalse:
                if (!fixed (0))
                    return fail ("malformed flag");
                out = marker == markTrue;
                break;
            case markDouble:
            {
                if (!fixed (8))
                    return fail ("malformed number");
                const auto bits = juce::ByteOrder::littleEndianInt64 (payload);
                double value = 0;
                // Copied bytewise, since reading the integer's storage through a double pointer
                // would break the language's aliasing rules.
                std::memcpy (&value, &bits, sizeof (value));
                out = value;
                break;
            }
            case markString:
                // The stored text includes its terminator, so even an empty one has a payload of
                // one byte; the terminator is left out of the string.
                if (payloadSize < 1 || payload[payloadSize - 1] != 0)
                    return fail ("malformed text value");
                out = juce::String::fromUTF8 (reinterpret_cast<const char*> (payload), (int) payloadSize - 1);
                break;
            case markBinary:
                out = juce::MemoryBlock (payload, payloadSize);
                break;
            case markUndefined:
                out = juce::var::undefined();
                break;
            default:
                // Arrays and unknown kinds: no library index stores them.
                return fail ("a value of a kind no index holds");
        }
        // Moved only once the value is accepted, so an error raised in the switch gives the offset
        // of the marker.
        position += (size_t) length;
        return true;
    }

    // A node is its type, a property count, the name and value pairs, a child count and then the
    // children in the same form. The root has depth 0, so nine levels are accepted and a tenth is
    // refused.
    bool readNode (juce::ValueTree& out, int depth)
    {
        if (depth > maximumDepth)
            return fail ("nodes nested too deep");

        juce::String type;
        if (!readText (type))
            return false;
        if (type.isEmpty())
            return fail ("a node without a type");
        out = juce::ValueTree (juce::Identifier (type));

        // The smallest property is a one-letter name, its terminator and a zero length. With 30
        // bytes left a count of 11 is therefore refused before the loop starts.
        int properties = 0;
        if (!readCompressedInt (properties))
            return false;
        // Each property takes at least three bytes, each child at least four.
        if (properties < 0 || (size_t) properties > remaining() / 3)
            return fail ("property count beyond the data");
        for (int i = 0; i < properties; ++i)
        {
            juce::String name;
            juce::var value;
            if (!readText (name))
                return false;
            if (name.isEmpty())
                return fail ("a property without a name");
            if (!readValue (value))
                return false;
            // A name that occurs twice keeps its last value.
            out.setProperty (juce::Identifier (name), value, nullptr);
        }

        int children = 0;
        if (!readCompressedInt (children))
            return false;
        if (children < 0 || (size_t) children > remaining() / 4)
            return fail ("child count beyond the data");
        for (int i = 0; i < children; ++i)
        {
            juce::ValueTree child;
            if (!readNode (child, depth + 1))
                return false;
            out.appendChild (child, nullptr);
        }
        return true;
    }

    const uint8_t* data;
    size_t size;
    size_t position = 0;
    juce::String error;
};

// Returns the first mismatch, or an empty string when all required properties fit. Properties the
// rule does not name are accepted.
juce::String checkProperties (const juce::ValueTree& node,
                              const std::vector<PoolIndexStore::Property>& required)
{
    for (const auto& property : required)
    {
        if (!node.hasProperty (property.name))
            return node.getType().toString() + " without \"" + property.name.toString() + "\"";
        const auto& value = node.getProperty (property.name);
        const bool fits = property.kind == PoolIndexStore::Kind::text ? value.isString()
                                                                      : (value.isInt() || value.isInt64());
        if (!fits)
            return node.getType().toString() + " with a \"" + property.name.toString() + "\" of another kind";
    }
    return {};
}
} // namespace

PoolIndexStore::PoolIndexStore (juce::File file, Schema schemaToUse, Rebuild rebuildFromFiles)
    : indexFile (std::move (file))
    , schema (std::move (schemaToUse))
    , rebuild (std::move (rebuildFromFiles))
{
}

juce::String PoolIndexStore::checkSchema (const juce::ValueTree& tree) const
{
    if (!tree.isValid())
        return "no tree";
    if (tree.getType() != schema.rootType)
        return "a root of type " + tree.getType().toString();
    if (auto why = checkProperties (tree, schema.rootRequired); why.isNotEmpty())
        return why;

    // An explicit stack replaces recursion here. A node is pushed only after its own check, so
    // just its children remain to be checked when it is popped.
    std::vector<juce::ValueTree> pending{ tree };
    while (!pending.empty())
    {
        const auto parent = pending.back();
        pending.pop_back();
        for (const auto& child : parent)
        {
            // A rule must match both the type and the parent, so one type can have different
            // requirements under different parents; the first match decides.
            const auto rule = std::find_if (schema.nodes.begin(), schema.nodes.end(),
                                            [&] (const NodeRule& r)
                                            {
                                                return r.type == child.getType() &&
                                                       std::find (r.parents.begin(), r.parents.end(),
                                                                  parent.getType()) != r.parents.end();
                                            });
            if (rule == schema.nodes.end())
                return "a node of type " + child.getType().toString() + " under " +
                       parent.getType().toString();
            if (auto why = checkProperties (child, rule->required); why.isNotEmpty())
                return why;
            pending.push_back (child);
        }
    }
    return {};
}

juce::ValueTree PoolIndexStore::parse (const juce::MemoryBlock& bytes, juce::String* whyNot) const
{
    // The schema is checked only on a tree that was read to the end, so a reader error is never
    // hidden by a schema message.
    juce::ValueTree tree;
    CheckedReader reader (bytes);
    juce::String why;
    if (!reader.readTree (tree))
        why = reader.getError();
    else
        why = checkSchema (tree);

    if (why.isEmpty())
        return tree;
    if (whyNot != nullptr)
        *whyNot = why;
    return {};
}

juce::ValueTree PoolIndexStore::load (const std::function<juce::ValueTree()>& makeDefault,
                                      bool writeWhenMissing, Outcome* outcome)
{
    const auto tell = [outcome] (Outcome o)
    {
        if (outcome != nullptr)
            *outcome = o;
    };

    if (!indexFile.exists())
    {
        // A missing index is not damage, so the rebuild callback is not used. The tree is returned
        // even if writing it fails.
        auto tree = makeDefault();
        if (writeWhenMissing)
            save (tree);
        tell (Outcome::missing);
        return tree;
    }

    juce::String why;
    // A folder at this path also counts as existing and is renamed aside like a damaged file. The
    // size is checked before loading, so an oversized file is never read into memory.
    if (indexFile.isDirectory())
        why = "a folder";
    else if (indexFile.getSize() > maximumSize)
        why = "too large";
    else
    {
        juce::MemoryBlock bytes;
        if (!indexFile.loadFileAsData (bytes))
            why = "cannot be read";
        else if (auto tree = parse (bytes, &why); tree.isValid())
        {
            tell (Outcome::read);
            return tree;
        }
    }

    debugLog ("ERROR reading index %s : %s; rebuilt from the folder's files",
              indexFile.getFullPathName().toRawUTF8(), why.toRawUTF8());
    const bool movedAside = setAsideFailedIndex();

    // Without a callback the tree is invalid, which checkSchema refuses, so the default takes its
    // place.
    auto tree = rebuild ? rebuild() : juce::ValueTree();
    if (checkSchema (tree).isNotEmpty())
        tree = makeDefault();
    // Without the damaged file safely aside, writing would lose it: the rebuilt tree then lives in
    // memory only until the next change.
    if (movedAside)
        save (tree);
    // Tells where the tree came from, not that it is on disk: moving the old file or saving may
    // have failed.
    tell (Outcome::rebuilt);
    return tree;
}

bool PoolIndexStore::setAsideFailedIndex()
{
    // Cleared first, so that after a failed move getSetAsideFile does not name a file from an
    // earlier load.
    setAside = juce::File();
    auto ms = juce::Time::currentTimeMillis();
    auto target = indexFile.getSiblingFile (indexFile.getFileName() + ".corrupt-" + juce::String (ms));
    // Moving onto an existing file would replace it, so the number is raised until the name is
    // free: if 1000 is taken, 1001 is tried.
    while (target.exists())
        target = indexFile.getSiblingFile (indexFile.getFileName() + ".corrupt-" + juce::String (++ms));

    if (!indexFile.moveFileTo (target))
    {
        debugLog ("ERROR setting index %s aside", indexFile.getFullPathName().toRawUTF8());
        return false;
    }
    setAside = target;
    return true;
}

bool PoolIndexStore::save (const juce::ValueTree& tree) const
{
    if (const auto why = checkSchema (tree); why.isNotEmpty())
    {
        debugLog ("ERROR writing index %s : %s", indexFile.getFullPathName().toRawUTF8(), why.toRawUTF8());
        return false;
    }

    // Serialised in memory first, so the exact byte count is known when finish is called.
    juce::MemoryOutputStream bytes;
    tree.writeToStream (bytes);

    // The calls below stop at the first failure, so commit is reached only after opening, writing
    // and finishing have succeeded.
    StagedFile staged (indexFile);
    auto* out = staged.open (16384);
    if (out == nullptr || !out->write (bytes.getData(), bytes.getDataSize()) ||
        !staged.finish ((juce::int64) bytes.getDataSize()) || !staged.commit())
    {
        debugLog ("ERROR writing index %s", indexFile.getFullPathName().toRawUTF8());
        return false;
    }
    return true;
}
