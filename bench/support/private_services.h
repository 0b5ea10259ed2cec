#pragma once

#include "../tests/support/services_env.h"
#include "../tests/support/temp_folder.h"
#include "own_network.h"

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace quillon::bench {

// The test services of scripts/services.sh (Xvfb, Avahi in a namespace of its own, the sound
// server, a session bus), started once in this process's own network namespace for every run
// and stopped at the end. Needs root, like the services.
class PrivateServices {
public:
    static PrivateServices& get()
    {
        static PrivateServices services;
        return services;
    }

    bool ready() const { return m_env.count("QUILLON_TEST_DISPLAY") && m_env.count("QUILLON_TEST_AVAHI"); }
    std::string display() const { return m_env.at("QUILLON_TEST_DISPLAY"); }
    // What the program gets of them: both buses, the sound server.
    std::vector<std::string> programEnvironment() const
    {
        std::vector<std::string> environment;
        for (const char* name : { "DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS", "PULSE_SERVER", "PULSE_COOKIE" })
            if (const auto it = m_env.find(name); it != m_env.end())
                environment.push_back(std::string(name) + "=" + it->second);
        return environment;
    }

    ~PrivateServices() { run("stop"); }

private:
    PrivateServices()
    {
        if (ownNetwork() && run("start"))
            m_env = test::readServicesEnv(m_folder.path() / "env");
    }

    bool run(const char* action) const
    {
        const std::string command = std::string(QUILLON_SERVICES_SCRIPT) + " " + action + " '" + m_folder.path().string()
            + "' >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }

    test::TempFolder m_folder;
    std::map<std::string, std::string> m_env;
};

} // namespace quillon::bench
