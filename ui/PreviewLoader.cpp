// PreviewLoader: the live preview's module, looked up by its file name and loaded with QLibrary.
#include "PreviewLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

// Gives the folders in order of preference; loadPreviewModule walks them and stops at the first
// module file it finds, so a copy that fails to load is reported, not passed over for one in a
// later folder.
QStringList previewModuleFolders()
{
    const QString program = QCoreApplication::applicationDirPath();
    return {program, QDir::cleanPath(program + QLatin1Char('/') + QStringLiteral(QUORVEL_PREVIEW_MODULE_FROM_BINDIR))};
}

PreviewFactory loadPreviewModule(const QStringList& folders, std::string* error)
{
    for (const QString& folder : folders) {
        const QString file = QDir(folder).filePath(QString::fromLatin1(kPreviewModuleName));
        if (!QFileInfo(file).isFile())
            continue;
        // This object goes when the function returns, but QLibrary's destructor does not unload
        // the module, so the factory stays callable.
        QLibrary module(file);
        if (!module.load()) {
            *error = module.errorString().toStdString();
            return nullptr;
        }
        if (auto factory = reinterpret_cast<PreviewFactory>(module.resolve(kPreviewFactoryName)))
            return factory;
        *error = module.errorString().toStdString();
        return nullptr;
    }
    *error = "no " + std::string(kPreviewModuleName) + " in " + folders.join(QStringLiteral(" or ")).toStdString();
    return nullptr;
}
