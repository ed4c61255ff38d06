#include "QtDisplayCheck.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibrary>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QStringList>

#include "platform/COSCalls.h"
#include "platform/Display.h"

std::set<std::string> QtPlatformPlugins(const std::optional<std::string>& extraFolder)
{
    QStringList folders;
    if (extraFolder.has_value() && !extraFolder->empty()) {
        folders << QString::fromStdString(*extraFolder);
    }
    const QStringList paths = qEnvironmentVariable("QT_PLUGIN_PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts);
    for (const QString& path : paths) {
        folders << path + "/platforms";
    }
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms";
    if (const std::string programFolder = COSCalls::ProgramFolder(); !programFolder.empty()) {
        folders << QString::fromStdString(programFolder) + "/platforms";
    }

    std::set<std::string> keys;
    for (const QString& folder : folders) {
        const QDir dir(folder);
        for (const QString& file : dir.entryList(QDir::Files)) {
            if (!QLibrary::isLibrary(file)) {
                continue;
            }
            // Reads the metadata section of the file; nothing is loaded or run.
            const QJsonObject meta = QPluginLoader(dir.absoluteFilePath(file)).metaData();
            const QString iid = meta.value("IID").toString();
            if (!iid.startsWith("org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface")) {
                continue;
            }
            for (const QJsonValue key : meta.value("MetaData").toObject().value("Keys").toArray()) {
                keys.insert(key.toString().toLower().toStdString());
            }
        }
    }
    return keys;
}

bool CheckQtDisplay(std::string_view program, std::string_view more, int argc, const char* const* argv)
{
    const sDisplaySettings settings = ReadDisplaySettings(argc, argv);
    return CheckDisplay(program, more, settings, QtPlatformPlugins(PlatformPluginFolder(settings)));
}
