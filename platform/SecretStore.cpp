/*
 * Hands out a test's replacement store when one is set, else a single system store built on first
 * use.
 */
#include "SecretStore.h"

#include "SystemSecretStore.h"

namespace {
SecretStore *&override()
{
    static SecretStore *store = nullptr;
    return store;
}
} // namespace

SecretStore &SecretStore::shared()
{
    if (SecretStore *store = override())
        return *store;
    static SystemSecretStore system;
    return system;
}

void SecretStore::setSharedForTesting(SecretStore *store)
{
    override() = store;
}
