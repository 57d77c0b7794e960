/*
 * Builds a throw-away set of certificates in memory. Each authority gets a fresh P-256 key and a
 * self-signed CA certificate, and each leaf is issued from an authority with its own fresh key.
 * Issue sets validity, names and extensions and then signs; Pack turns a certificate and its key
 * into PEM text. Every OpenSSL failure met through Check becomes a std::runtime_error.
 */
#include "pki.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace test_pool {
namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test PKI: ") + what);
}

Key NewKey() {
  Key key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  Check(key != nullptr, "key generation");
  return key;
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  Check(extension != nullptr && X509_add_ext(cert, extension, -1) == 1, "extension");
  X509_EXTENSION_free(extension);
}

// A certificate for `name` with `key`, signed by the issuer (itself when
// `issuer` is null).
Cert Issue(const std::string& name, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey, bool authority,
           const EVP_MD* digest = EVP_sha256()) {
  // Shared by every call in the process, so each certificate takes the next serial, starting at 1,
  // across all authorities and leaves.
  static long serial = 1;
  Cert cert(X509_new(), X509_free);
  Check(cert != nullptr, "certificate");
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
  // Valid from one hour before now until 24 hours after; the offsets are in seconds.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
  X509_NAME* subject = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(name.c_str()), -1, -1,
                             0);
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : subject);
  X509_set_pubkey(cert.get(), key);
  // The extension context needs the signing certificate; a self-signed one is its own signer.
  X509* signer = issuer ? issuer : cert.get();
  if (authority) {
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    // A leaf carries its name as a DNS subject alternative name, e.g. the name pool.test gives
    // DNS:pool.test.
    AddExtension(cert.get(), signer, NID_subject_alt_name, ("DNS:" + name).c_str());
  }
  // Signed with the issuer's key, or with the certificate's own key when it is self-signed.
  Check(X509_sign(cert.get(), issuerKey ? issuerKey : key, digest) > 0, "signature");
  return cert;
}

std::string Pem(auto write) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  // PEM writers return 1 on success; the memory BIO then holds the text, which is copied out
  // before the BIO is freed.
  Check(write(bio.get()) == 1, "PEM");
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

Identity Pack(X509* cert, EVP_PKEY* key) {
  return {
      .cert = Pem([&](BIO* bio) { return PEM_write_bio_X509(bio, cert); }),
      .key = Pem([&](BIO* bio) { return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr); })};
}

struct Authority {
  Key key = NewKey();
  Cert cert;
  // key is declared before cert, so it is initialised first and Issue can use it.
  explicit Authority(const std::string& name) : cert(Issue(name, key.get(), nullptr, nullptr, true)) {}

  Identity Leaf(const std::string& name, const EVP_MD* digest = EVP_sha256()) const {
    Key leafKey = NewKey();
    Cert leaf = Issue(name, leafKey.get(), cert.get(), key.get(), false, digest);
    return Pack(leaf.get(), leafKey.get());
  }
};

}  // namespace

Pki MakePki(const std::string& serverName) {
  // The rogue authority shares no key with ca, so nothing it issues chains to ca.
  const Authority ca("Test Pool CA");
  const Authority rogue("Rogue CA");
  return {.ca = Pack(ca.cert.get(), ca.key.get()),
          .server = ca.Leaf(serverName),
          .client = ca.Leaf(serverName),
          .rogueCa = Pack(rogue.cert.get(), rogue.key.get()),
          .rogueServer = rogue.Leaf(serverName),
          .wrongName = ca.Leaf("wrong." + serverName),
          .sha1Server = ca.Leaf(serverName, EVP_sha1())};
}

}  // namespace test_pool
