#include "TestBusConfig.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace TestBusConfig {

namespace {

// Where the machine keeps a service's activation file: the data folders' dbus-1/services.
std::string installedServiceFile(const std::string& name)
{
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::stringstream list(dirs && *dirs ? dirs : "/usr/local/share:/usr/share");
    std::string dir;
    while (std::getline(list, dir, ':')) {
        const std::filesystem::path file =
            std::filesystem::path(dir) / "dbus-1/services" / (name + ".service");
        std::error_code error;
        if (!dir.empty() && std::filesystem::is_regular_file(file, error))
            return file.string();
    }
    return {};
}

} // namespace

std::string write(const std::string& folder, const std::vector<std::string>& services)
{
    const std::filesystem::path root(folder);
    const std::filesystem::path serviceFolder = root / "services";
    std::error_code error;
    std::filesystem::create_directories(serviceFolder, error);
    if (error)
        return {};
    for (const std::string& name : services)
        if (const std::string installed = installedServiceFile(name); !installed.empty())
            std::filesystem::copy_file(installed, serviceFolder / (name + ".service"),
                                       std::filesystem::copy_options::overwrite_existing, error);
    const std::filesystem::path config = root / "bus.conf";
    std::ofstream out(config);
    // The machine's session.conf without <standard_session_servicedirs/> and its includes.
    out << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <keep_umask/>\n"
           "  <listen>unix:tmpdir=/tmp</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <servicedir>"
        << serviceFolder.string()
        << "</servicedir>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
    out.close();
    return out ? config.string() : std::string();
}

} // namespace TestBusConfig
