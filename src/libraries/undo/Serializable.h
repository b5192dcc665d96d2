#pragma once

/**
    A pool whose tree is kept in an index file: the undo of a delete rewrites that file once the
    nodes and files are back. Message thread only. Objects are never deleted through it.
*/
class Serializable
{
public:
    /** Writes the pool's tree to its index file; false when the file could not be written. */
    virtual bool serialize() = 0;

    /** Reads the index file, or makes the default tree when there is none. */
    virtual void deserialize() = 0;

protected:
    ~Serializable() = default;
};
