// The images and fonts compiled into the program.
#pragma once

#include <QStringList>

namespace shell {

// The images under ":/logo" (icons, window icon, logo). Registered before the
// main window is built and unregistered once the event loop has ended; both
// may be called again.
void registerImages();
void unregisterImages();

// Registers the bundled Montserrat faces with the font database and maps
// "Courier New", which the printed listings ask for, to Liberation Mono, a face
// with the same metrics. Call once the QGuiApplication exists and before any
// form is built. Returns the faces that failed to load (empty when all loaded).
QStringList registerFonts();

// The family the forms ask for.
constexpr const char* FormFontFamily = "Montserrat";

}  // namespace shell
