#pragma once
// The B-tree part of "zdb check": every B-tree a table's metadata names (each stored index, the
// record page index, the BLOB page index) gets the engine's structural check: keys in order
// within and across pages and levels, separators bounding their children, neighbour links
// consistent on every level, entry counts within their pages, every leaf reached exactly once.
//
// The check command calls ZdbCheckTableBTrees for each table once it has read the table's
// metadata file; it claims the returned pages for their trees (so that the free-space check
// accounts for them) and prints the problems.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class TZDBPageManager;

struct TZdbBTreeReport {
    // Every page the trees reach, with the name of the tree, for the page accounting.
    std::vector<std::pair<int32_t, std::string>> Pages;
    // One line per problem: "page N (structure): text".
    std::vector<std::string> Problems;
    // False when a tree (or the metadata) could not be read to its end.
    bool Complete = true;
};

// metadata: the content of the table's metadata file as stored before compression: the field,
// index and constraint lists, then the root pages of the record page index and the BLOB page
// index (4 bytes each). metadataStart only names the file in problems.
TZdbBTreeReport ZdbCheckTableBTrees(TZDBPageManager& pages, const std::string& table,
                                    int32_t metadataStart, const std::vector<uint8_t>& metadata);
