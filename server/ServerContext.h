#pragma once

class AvatarStore;
class ChatStore;
class CompanionStore;
class Database;
class FaultSwitches;
class PersonaStore;
class ServiceAvatarStore;
class TokenService;
class UserStore;
struct ServerOptions;

// What the routes of one server share: its options, its storage and its
// switches. Owned by BackendServer; the route classes hold a reference.
struct ServerContext
{
    const ServerOptions &options;
    Database &database;
    TokenService &tokens;
    UserStore &users;
    AvatarStore &avatars;
    CompanionStore &companion;
    PersonaStore &personas;
    ChatStore &chat;
    ServiceAvatarStore &serviceAvatars;
    FaultSwitches &faults;
};
