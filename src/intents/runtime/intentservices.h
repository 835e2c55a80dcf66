#pragma once
// The services the actions work with, handed to each action's descriptor when the catalogue
// is built. None is owned; each must outlive every run.

namespace Quorrel {

class IntentEnvironment;
class IntentWriteCoordinator;
class TaskIdentityStore;

struct IntentServices {
    IntentEnvironment *environment = nullptr;
    TaskIdentityStore *identityStore = nullptr;
    IntentWriteCoordinator *writer = nullptr;
};

} // namespace Quorrel
