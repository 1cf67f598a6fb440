/*
 * Supplies the default configurations and decides which backend a rig gets. An installed factory
 * takes precedence, even over the check for a missing model.
 */
#include "platform/omnirig/RigTypes.h"

#include <mutex>
#include <utility>

#include "platform/omnirig/HamlibRig.h"

namespace omnirig {

namespace {
constexpr int32_t NetworkRigModel = 2;

std::mutex FactoryLock;
RigBackendFactory& Factory()
{
    // Built on first use, so it is ready whenever the first caller comes.
    static RigBackendFactory factory;
    return factory;
}
} // namespace

RigConfig DefaultRigConfig(int rigNumber)
{
    if (rigNumber == 1)
        return {NetworkRigModel, "127.0.0.1:4532", 0};
    return {};
}

RigBackendFactory SetRigBackendFactory(RigBackendFactory factory)
{
    std::lock_guard lock(FactoryLock);
    return std::exchange(Factory(), std::move(factory));
}

std::unique_ptr<RigBackend> CreateRigBackend(const RigConfig& config)
{
    RigBackendFactory factory;
    {
        // Only the copy is made under the lock; a factory that calls SetRigBackendFactory would
        // otherwise deadlock.
        std::lock_guard lock(FactoryLock);
        factory = Factory();
    }
    if (factory)
        return factory(config);
    if (config.Model <= 0)
        throw ERigError("No rig model is set up for this rig");
    return std::make_unique<HamlibRig>(config);
}

} // namespace omnirig
