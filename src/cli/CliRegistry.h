#pragma once

#include "util/Json.h"

#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <functional>
#include <vector>

namespace zelvo::cli {

// Exit codes: 0 success, 1 the command ran and failed, 2 bad usage.
inline constexpr int kOk = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;

struct Command {
    QString name;  // first word on the command line ("parse", "sub")
    QString usage; // one line for --help
    std::function<QCoro::Task<int>(QStringList args)> run;
};

class Registry
{
public:
    void add(Command command) { m_commands.push_back(std::move(command)); }
    const Command *find(const QString &name) const;
    const std::vector<Command> &commands() const { return m_commands; }

private:
    std::vector<Command> m_commands;
};

// Output helpers: one compact JSON document (or line) on standard output; one-line errors on
// standard error.
void printJson(const OJson &json);
void printError(const QString &line);
// Reads all of standard input as UTF-8 (for arguments given as "-").
QString readStdin();

// Each subsystem registers its commands here.
void registerCoreCommands(Registry &registry);
void registerProfileCommands(Registry &registry); // ProfileCommands.cpp
void registerL10nCommands(Registry &registry);    // L10nCommands.cpp
void registerEngineCommands(Registry &registry);  // EngineCommands.cpp
void registerLatencyCommands(Registry &registry); // LatencyCommands.cpp
void registerTunnelCommands(Registry &registry);  // TunnelCommands.cpp
void registerLibraryCommands(Registry &registry); // LibraryCommands.cpp
void registerQrCommands(Registry &registry);      // QrCommands.cpp

} // namespace zelvo::cli
