#include "QtDisplayCheck.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QStringList>

#include "platform/COSCalls.h"
#include "platform/Display.h"

namespace {

// Each plugin path Qt searches, with `kind` (a plugin folder's name) added.
QStringList PluginFolders(const QString& kind)
{
    QStringList folders;
    const QStringList paths = qEnvironmentVariable("QT_PLUGIN_PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts);
    for (const QString& path : paths) {
        folders << path + "/" + kind;
    }
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/" + kind;
    if (const std::string programFolder = COSCalls::ProgramFolder(); !programFolder.empty()) {
        folders << QString::fromStdString(programFolder) + "/" + kind;
    }
    return folders;
}

// The keys of the plugins in `folders` whose interface starts with `iid`.
std::set<std::string> PluginKeys(const QStringList& folders, const QString& iid)
{
    std::set<std::string> keys;
    for (const QString& folder : folders) {
        const QDir dir(folder);
        for (const QString& file : dir.entryList(QDir::Files)) {
            if (!QLibrary::isLibrary(file)) {
                continue;
            }
            // Reads the metadata section of the file; nothing is loaded or run.
            const QJsonObject meta = QPluginLoader(dir.absoluteFilePath(file)).metaData();
            if (!meta.value("IID").toString().startsWith(iid)) {
                continue;
            }
            for (const QJsonValue key : meta.value("MetaData").toObject().value("Keys").toArray()) {
                keys.insert(key.toString().toLower().toStdString());
            }
        }
    }
    return keys;
}

} // namespace

std::set<std::string> QtPlatformPlugins(const std::optional<std::string>& extraFolder)
{
    QStringList folders;
    if (extraFolder.has_value() && !extraFolder->empty()) {
        folders << QString::fromStdString(*extraFolder);
    }
    folders << PluginFolders("platforms");
    return PluginKeys(folders, "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface");
}

std::set<std::string> QtEglfsIntegrations()
{
    return PluginKeys(PluginFolders("egldeviceintegrations"),
                      "org.qt-project.qt.qpa.egl.QEglFSDeviceIntegrationFactoryInterface");
}

std::optional<std::string> KmsConfigDevice(const std::optional<std::string>& path)
{
    if (!path.has_value() || path->empty()) {
        return std::nullopt;
    }
    // A FIFO or a device named there must not hold the check up.
    QFile file(QString::fromStdString(*path));
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // A configuration is a few lines: a larger file is not read whole.
    constexpr qint64 kLongestConfig = 64 * 1024;
    const QJsonDocument json = QJsonDocument::fromJson(file.read(kLongestConfig));
    const QString device = json.object().value("device").toString();
    return device.isEmpty() ? std::nullopt : std::optional(device.toStdString());
}

bool CheckQtDisplay(std::string_view program, std::string_view more, int argc, const char* const* argv)
{
    const sDisplaySettings settings = ReadDisplaySettings(argc, argv);
    sDeviceFacts devices = MachineDevices();
    // Read only where eglfs is to be tried: every other start skips the
    // plugin scan and the configuration file.
    const std::vector<sPlatformChoice> platforms = PlatformsToTry(settings);
    if (std::any_of(platforms.begin(), platforms.end(), [](const sPlatformChoice& p) { return p.name == "eglfs"; })) {
        devices.eglfsIntegrations = QtEglfsIntegrations();
        devices.kmsConfigDevice = KmsConfigDevice(settings.kmsConfig);
    }
    return CheckDisplay(program, more, settings, QtPlatformPlugins(PlatformPluginFolder(settings)), devices);
}
