#include "CommandLine.h"

bool ParseCommandLine(QCommandLineParser& parser, const QCommandLineOption& helpOption,
                      const QStringList& arguments, QString& error, QString& help)
{
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return false;
    }
    if (parser.isSet(helpOption)) {
        help = parser.helpText();
        return false;
    }
    if (!parser.positionalArguments().isEmpty()) {
        error = QStringLiteral("Unexpected argument: ") +
                parser.positionalArguments().join(QLatin1Char(' '));
        return false;
    }
    return true;
}
