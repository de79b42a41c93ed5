#pragma once
// The commands of hv-card. Adding one: a cmd_NAME.cpp with its run function, a
// declaration here and a row in the table of main.cpp.

#include <string>
#include <vector>

// Exit codes shared by every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitInvalid = 1; // the input was read but is no valid card
inline constexpr int kExitUsage = 2;   // bad arguments or unreadable input

using CommandArgs = std::vector<std::string>;

int runValidate(const CommandArgs& args);
int runParse(const CommandArgs& args);
int runRender(const CommandArgs& args);
int runSend(const CommandArgs& args);
int runUpload(const CommandArgs& args);
int runSchema(const CommandArgs& args);
int runFmt(const CommandArgs& args);
int runFill(const CommandArgs& args);
int runCode(const CommandArgs& args);
int runDiff(const CommandArgs& args);
int runMcp(const CommandArgs& args);
