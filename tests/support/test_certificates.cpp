/*
 * Makes a throwaway CA and two certificates signed by it, by running openssl through the shell in
 * one temporary directory. The CA comes first because both signings need its key.
 */
#include "support/test_certificates.h"

#include <cstdlib>

namespace vexmoor::testing {

TestCertificates::TestCertificates() {
  const std::string dir = m_dir.path();
  auto run = [&](const std::string &command) {
    // Each command appends its output to one log, which Log() returns.
    const std::string line = "cd '" + dir + "' && " + command + " >>openssl.log 2>&1";
    return std::system(line.c_str()) == 0;
  };
  const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  m_ok = run("openssl req -x509 " + key +
             " -keyout ca.key -out ca.pem -days 2 -subj '/CN=Vexmoor Test CA' "
             "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign");
  for (const std::string name : {"local", "other"}) {
    const std::string san = name == "local" ? "IP:127.0.0.1" : "DNS:other.example";
    WriteBytes(m_dir.File(name + ".ext"), "subjectAltName=" + san + "\n");
    // Once a command has failed, the && skips the later ones, so the log ends with the failure.
    m_ok = m_ok &&
           run("openssl req " + key + " -keyout " + name + ".key -out " + name +
               ".csr -subj '/CN=" + name + "'") &&
           run("openssl x509 -req -in " + name +
               ".csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile " + name +
               ".ext -out " + name + ".pem");
  }
}

std::string TestCertificates::Log() const { return ReadBytes(m_dir.File("openssl.log")); }

const TestCertificates &TestCertificates::Get() {
  // An object, not a leaked pointer, so that its directory goes at exit.
  static const TestCertificates certificates;
  return certificates;
}

} // namespace vexmoor::testing
