// PreviewLoader: finds the live preview's module on the first F12 and loads it, so that the editor starts
// without Qt Network and the libraries it pulls in.
#pragma once

#include "Preview.h"

#include <QStringList>

#include <string>

// Where the module is looked for: beside the program (the build tree), then
// the folder it is installed in, relative to the program's.
QStringList previewModuleFolders();

// The module's factory from the first of folders that holds the module; with
// none, or one that does not load, nullptr and why in *error. A module once
// loaded stays loaded for the run.
PreviewFactory loadPreviewModule(const QStringList& folders, std::string* error);
