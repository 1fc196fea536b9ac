// Every option the program knows: the commands, their options and Qt's, as parsing takes
// them and --help shows them.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace rarizoz::cli {

enum class Group { Command, Option, Qt };

struct OptionSpec {
    QStringList names;
    QString valueName; // empty: a flag
    QString description;
    Group group;
    QString usageTail = {}; // what a command's line in the help shows after its value
};

// In the order --help lists them.
const std::vector<OptionSpec>& optionSpecs();
// The option with that name (without dashes), or null.
const OptionSpec* specNamed(const QString& name);
// "-h" or "--help", as the name is written on a command line.
QString dashed(const QString& name);

} // namespace rarizoz::cli
