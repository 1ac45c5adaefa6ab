/*
 * Reads the XML list of plug-ins and finds the library files that belong to an entry. The
 * constructor parses the whole list or throws, so an existing object holds a complete one.
 * librariesFor then turns one entry into file paths below the application's directory.
 */
#include "Core/Common/Exception.h"
#include "Core/Common/FileSystem.h"
#include "Core/Common/HnPugi.h"
#include "Core/Common/LibraryManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace RTE
{
PluginConfiguration::PluginConfiguration(const QString& path) : m_plugins(parseXML(path)) {}

std::vector<PluginConfiguration::Plugin> PluginConfiguration::parseXML(const QString& path)
{
    // Tested ahead of the parser so that a missing file is reported as FileIOError and not as
    // ParseError.
    if (!FileSystem::Exists(path))
        RTE_THROW(FileIOError, QStringLiteral("The file with the given path '%1' does not exists.").arg(path));
    pugi::xml_document document;
    const pugi::xml_parse_result result = HnPugi::loadFromFile(document, path);
    if (!result)
        RTE_THROW(ParseError,
                  QStringLiteral("XML error in file %1: %2").arg(path, QString::fromUtf8(result.description())), -1,
                  -1);
    std::vector<Plugin> plugins;
    // Takes plugin elements directly below the plugin-config root; if there are none, the list is
    // empty and no error is raised.
    for (const pugi::xpath_node& selected : document.select_nodes("plugin-config/plugin"))
    {
        const pugi::xml_node node = selected.node();
        Plugin plugin;
        plugin.name = HnPugi::attributeAsQString(node, "name");
        // One entry without a name discards the whole list, including entries already read,
        // because the name later forms the file pattern.
        if (plugin.name.isEmpty())
            RTE_THROW(ParseError,
                      QStringLiteral("Node with tag name '%1' has no attribute named '%2'")
                          .arg(QString::fromUtf8(node.name()), QStringLiteral("name")),
                      -1, -1);
        plugin.path = HnPugi::attributeAsQString(node, "path");
        const QString recursive = HnPugi::attributeAsQString(node, "recursive");
        bool isNumber = false;
        const int number = recursive.toInt(&isNumber, 10);
        // Accepts exactly "true" or a decimal number other than zero: "1" and "-2" switch the
        // recursion on, while "0", "True" and "yes" leave it off.
        plugin.recursive = recursive == QLatin1String("true") || (isNumber && number != 0);
        plugins.push_back(plugin);
    }
    return plugins;
}

std::vector<QString> PluginConfiguration::librariesFor(const Plugin& plugin) const
{
    // The path counts from the application's directory, not the working directory:
    // "plugins/../codecs" under /opt/app becomes /opt/app/codecs. A QCoreApplication must exist
    // before this call.
    const QString folder = QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') + plugin.path);
    // The name acts as a wildcard pattern, so * and ? in it match several files. Directories that
    // match are listed as well, and a folder that does not exist gives an empty result.
    QDirIterator entries(folder, {plugin.name + pluginExtension()},
                         QDir::Files | QDir::Dirs | QDir::Drives | QDir::NoSymLinks | QDir::NoDotAndDotDot,
                         plugin.recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    std::vector<QString> libraries;
    while (entries.hasNext())
        libraries.push_back(entries.next());
    return libraries;
}

QString PluginConfiguration::readFile(const QString& path) const
{
    QFile file(path);
    // Text mode turns Windows line ends into a single newline.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        RTE_THROW(FileIOError,
                  QStringLiteral("Unable to open the file with the given path '%1' to read the content.").arg(path));
    return QString::fromUtf8(file.readAll());
}
} // namespace RTE
