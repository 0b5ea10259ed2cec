#pragma once

#include "platform/power_source.h"

#include <filesystem>

namespace quillon {

// Power sources from the kernel's power-supply class (one folder per supply). Every battery of
// the system is a source, in folder-name order; batteries of peripherals (scope "Device", such as
// a wireless mouse) and absent ones are left out. A battery's capacity is its "capacity" in
// percent (of 100), else energy_now of energy_full, else charge_now of charge_full. Its status
// "Charging" or "Discharging" gives the charging flag; any other status leaves it to the power
// state: "AC Power" while a mains or USB adapter is online, "Battery Power" while adapters exist
// and none is, and without adapters the status decides ("Full" and "Not charging" mean the
// battery is on mains). A system without the folder has no information.
class SysfsPowerSource final : public PowerSource {
public:
    explicit SysfsPowerSource(std::filesystem::path root = "/sys/class/power_supply");

    std::optional<std::vector<Description>> sources() const override;

private:
    std::filesystem::path m_root;
};

} // namespace quillon
