#pragma once
// A throw-away public-key infrastructure for a pool on loopback, made with
// the OpenSSL API when a test or the test pool starts: nothing here works
// anywhere else, and nothing is stored.

#include <string>

namespace test_pool {

// A certificate and its PKCS#8 private key, both PEM.
struct Identity {
  std::string cert;
  std::string key;
};

struct Pki {
  Identity ca;           // the pool's authority
  Identity server;       // the pool, for the fixed server name
  Identity client;       // the miner, carrying the fixed server name
  Identity rogueCa;      // an authority that no one trusts
  Identity rogueServer;  // the fixed name, issued by the rogue authority
  Identity wrongName;    // issued by the pool's authority for another name
  Identity sha1Server;   // the pool, signed with SHA-1
};

// Fails only when OpenSSL does (it throws std::runtime_error then).
Pki MakePki(const std::string& serverName);

}  // namespace test_pool
