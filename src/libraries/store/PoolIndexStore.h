#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <vector>

/**
    The index file of one library folder ("Clips.db", "PatchPool.db", "IRPool.db"): one value tree in
    the framework's binary stream form, rewritten whole after every change.

    Writing goes through a temporary beside the file, renamed over it once complete, so a crash or a
    full disk leaves the previous index whole. Reading is checked: the stream is parsed with bounds
    (counts and lengths never reach past the data, nesting is limited, only the value kinds an index
    holds), read to its very end, and the tree must follow the library's schema (root type, child types
    under their parents, required properties of the right kind). An index that fails is renamed aside
    as "<name>.corrupt-<ms>" and rebuilt from the folder's files by the library's callback, and the
    rebuilt index is written at once; a damaged index is never used, nor written over.

    Failure texts go to the debug log ("ERROR reading index ...", "ERROR writing index ...").
    One store belongs to one thread at a time (the pools use theirs on the message thread).
*/
class PoolIndexStore
{
public:
    /** What a property of a node must hold. */
    enum class Kind
    {
        text,
        integer
    };

    struct Property
    {
        juce::Identifier name;
        Kind kind = Kind::text;
    };

    /** A node type the index may hold below one of the parent types. */
    struct NodeRule
    {
        juce::Identifier type;
        std::vector<juce::Identifier> parents;
        std::vector<Property> required;
    };

    struct Schema
    {
        juce::Identifier rootType;
        std::vector<Property> rootRequired;
        std::vector<NodeRule> nodes;
    };

    /** How load found the index. */
    enum class Outcome
    {
        read,    // the file was there and whole
        missing, // no file: the library's default tree was returned (and written when asked)
        rebuilt  // the file failed its checks: set aside, rebuilt and written
    };

    /** Builds the index anew from the folder's files, for an index that failed its checks. */
    using Rebuild = std::function<juce::ValueTree()>;

    PoolIndexStore (juce::File indexFile, Schema schema, Rebuild rebuild);

    /** The index as the file holds it. A missing file gives makeDefault's tree, written at once when
        writeWhenMissing is set. A file that fails its checks is set aside and the rebuilt tree (the
        default tree when the rebuild gives one that fails the schema) is written and returned. */
    juce::ValueTree load (const std::function<juce::ValueTree()>& makeDefault, bool writeWhenMissing,
                          Outcome* outcome = nullptr);

    /** Writes the tree whole; false, with the previous file untouched, when it could not be written. */
    bool save (const juce::ValueTree& tree) const;

    /** The reason the tree breaks the schema; empty when it follows it. */
    juce::String checkSchema (const juce::ValueTree& tree) const;

    /** The tree the bytes hold, checked against the schema; an invalid tree, and the reason in
        whyNot when given, when the bytes are not exactly one index of this library. */
    juce::ValueTree parse (const juce::MemoryBlock& bytes, juce::String* whyNot = nullptr) const;

    /** Where the last failing index was set aside; an empty File when none was. */
    const juce::File& getSetAsideFile() const { return setAside; }

    const juce::File& getIndexFile() const { return indexFile; }

    /** An index larger than this is not an index of ours. */
    static constexpr juce::int64 maximumSize = 16 * 1024 * 1024;

private:
    bool setAsideFailedIndex();

    juce::File indexFile;
    Schema schema;
    Rebuild rebuild;
    juce::File setAside;
};
