#pragma once

// The first steps every command line of the program takes: the options parsed, help asked
// for, nothing left over.

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

// False when the caller stops here: error says why (exit code 2), or help holds the help
// text (exit code 0).
bool ParseCommandLine(QCommandLineParser& parser, const QCommandLineOption& helpOption,
                      const QStringList& arguments, QString& error, QString& help);
