#pragma once
// The app's home folder: Documents/, Library/Preferences/, Library/Caches/, tmp/.
// The root comes from --home DIR, else $XDG_DATA_HOME/qelulyrio (~/.local/share/qelulyrio);
// tests point it at a temporary folder.

#include <string>
#include <string_view>

namespace kit {

class Home {
public:
    // The folder in force; the default one until setRoot is called.
    [[nodiscard]] static std::string root();
    // Makes `dir` the home and creates its standard folders. Returns whether they exist now.
    static bool setRoot(const std::string& dir);
    // Applies "--home DIR" when the arguments carry it. Returns whether they did.
    static bool setRootFromArguments(int argc, const char* const* argv);
    [[nodiscard]] static std::string defaultRoot();
    // Creates the standard folders under the current root.
    static bool ensureFolders();

    [[nodiscard]] static std::string documents();   // <root>/Documents
    [[nodiscard]] static std::string library();     // <root>/Library
    [[nodiscard]] static std::string preferences(); // <root>/Library/Preferences
    [[nodiscard]] static std::string caches();      // <root>/Library/Caches
    [[nodiscard]] static std::string keychain();    // <root>/Library/Keychain
    [[nodiscard]] static std::string tmp();         // <root>/tmp
    // <root>/<relative>
    [[nodiscard]] static std::string path(std::string_view relative);
};

} // namespace kit
