#pragma once
// Sample data of a card file: NAME.json keeps its data sets in NAME.data.json beside it, an
// object whose members are the data sets by name ({"进行中": {...}, "已截止": {...}}), in
// the order the author wrote them.

#include <string>
#include <vector>

#include "card/json.h"

struct DataSet {
    std::string name;
    Json data;
};

// The file beside cardPath that holds its data sets: "NAME.json" gives "NAME.data.json";
// a name without ".json" gets ".data.json" added.
std::string sampleDataPath(const std::string& cardPath);

// The data sets of a sample data document. Throws CardError when it is no object or a data
// set is no object (the path is the set's name).
std::vector<DataSet> readDataSets(const Json& document);
