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

// The forms were laid out for a 9 pt default (the captions of the client wizard
// are 15 pixels high); a platform default such as 12 pt would clip them. Makes
// Montserrat at that size the application's default font.
constexpr int FormDefaultPointSize = 9;
void useFormDefaultFont();

}  // namespace shell
