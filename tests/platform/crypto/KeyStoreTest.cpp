#include "platform/crypto/KeyStore.h"

#include <gtest/gtest.h>

#include "tests/platform/crypto/CryptoTestUtil.h"
#include "tests/testsupport/TestCertificates.h"

namespace sealrun::platform::crypto {
namespace {

using sealrun::testing::MakeSelfSignedForTesting;
using sealrun::testing::SharedTestIdentity;
using sealrun::testing::TestCertificateOptions;

class KeyStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { KeyStore::Instance().Clear(); }
  void TearDown() override { KeyStore::Instance().Clear(); }
  KeyStore& store = KeyStore::Instance();
};

TEST_F(KeyStoreTest, Pkcs12ImportRegistersTheCertificateWithItsKey) {
  const auto& identity = SharedTestIdentity();
  auto imported = store.ImportPkcs12(identity.pkcs12, identity.password);
  ASSERT_TRUE(imported.Ok()) << imported.GetError().message;
  EXPECT_EQ(imported->Der(), identity.certificateDer);
  ASSERT_EQ(store.Size(), 1u);

  auto key = store.FindPrivateKey(*imported);
  ASSERT_TRUE(key.has_value());
  EXPECT_TRUE(key->Matches(*imported));
  EXPECT_EQ(key->Bits(), 2048);
  EXPECT_TRUE(store.FindByThumbprint(imported->Sha1Thumbprint()).has_value());

  // Importing the same file again replaces the entry instead of adding a second one.
  ASSERT_TRUE(store.ImportPkcs12(identity.pkcs12, identity.password).Ok());
  EXPECT_EQ(store.Size(), 1u);

  EXPECT_TRUE(store.Remove(*imported));
  EXPECT_FALSE(store.Remove(*imported));
  EXPECT_FALSE(store.FindPrivateKey(*imported).has_value());
}

TEST_F(KeyStoreTest, WrongPasswordRegistersNothing) {
  const auto& identity = SharedTestIdentity();
  for (const char* password : {"wrong", "", "test-passworD"}) {
    auto imported = store.ImportPkcs12(identity.pkcs12, password);
    ASSERT_FALSE(imported.Ok()) << password;
    EXPECT_EQ(imported.GetError().code, ErrorCode::WrongPassword) << password;
  }
  EXPECT_EQ(store.Size(), 0u);

  auto garbage = store.ImportPkcs12(AsBytes("definitely not a PFX"), "x");
  ASSERT_FALSE(garbage.Ok());
  EXPECT_EQ(garbage.GetError().code, ErrorCode::InvalidInput);
  Bytes truncated(identity.pkcs12.begin(), identity.pkcs12.begin() + identity.pkcs12.size() / 2);
  EXPECT_FALSE(store.ImportPkcs12(truncated, identity.password).Ok());
  EXPECT_EQ(store.Size(), 0u);
}

TEST_F(KeyStoreTest, EmptyPasswordFilesImport) {
  TestCertificateOptions options;
  options.password = "";
  const auto identity = MakeSelfSignedForTesting(options);
  auto imported = store.ImportPkcs12(identity.pkcs12, "");
  ASSERT_TRUE(imported.Ok()) << imported.GetError().message;
  EXPECT_TRUE(store.FindPrivateKey(*imported).has_value());
}

TEST_F(KeyStoreTest, KeyIsFoundForAnotherCertificateOverTheSameKey) {
  // Two certificates over the process's shared test key: a renewed certificate finds the key.
  TestCertificateOptions first;
  first.serial = 1;
  TestCertificateOptions renewed;
  renewed.serial = 2;
  const auto original = MakeSelfSignedForTesting(first);
  ASSERT_TRUE(store.ImportPkcs12(original.pkcs12, original.password).Ok());
  auto renewedCertificate = Certificate::FromDer(MakeSelfSignedForTesting(renewed).certificateDer);
  ASSERT_TRUE(renewedCertificate.Ok());
  EXPECT_TRUE(store.FindPrivateKey(*renewedCertificate).has_value());

  TestCertificateOptions otherKey;
  otherKey.freshKey = true;
  auto stranger = Certificate::FromDer(MakeSelfSignedForTesting(otherKey).certificateDer);
  ASSERT_TRUE(stranger.Ok());
  EXPECT_FALSE(store.FindPrivateKey(*stranger).has_value());

  // Adding a key under a certificate it does not belong to is refused.
  auto key = PrivateKey::FromPem(original.privateKeyPem);
  ASSERT_TRUE(key.Ok());
  const Status mismatch = store.Add(*stranger, *key);
  ASSERT_FALSE(mismatch.Ok());
  EXPECT_EQ(mismatch.GetError().code, ErrorCode::KeyMismatch);
  EXPECT_TRUE(store.Add(*renewedCertificate, *key).Ok());
  EXPECT_EQ(store.Certificates().size(), 2u);
  store.Clear();
  EXPECT_EQ(store.Size(), 0u);
}

TEST_F(KeyStoreTest, LegacyEncryptedFilesImport) {
  // Older tools protect the certificate bag with RC2-40 and the key with 3DES.
  ASSERT_TRUE(testutil::HaveOpensslTool()) << "openssl command line not available (scripts/setup installs it)";
  const auto& identity = SharedTestIdentity();
  sealrun::testing::TempDir dir;
  sealrun::testing::WriteFileBytes(dir / "key.pem", identity.privateKeyPem);
  sealrun::testing::WriteFileBytes(dir / "cert.pem", identity.certificatePem);
  ASSERT_TRUE(testutil::Run("openssl pkcs12 -export -legacy -inkey " + (dir / "key.pem").string() + " -in " +
                            (dir / "cert.pem").string() + " -passout pass:old -out " + (dir / "legacy.p12").string()));
  auto imported = store.ImportPkcs12(testutil::ReadBytes(dir / "legacy.p12"), "old");
  ASSERT_TRUE(imported.Ok()) << imported.GetError().message;
  EXPECT_EQ(imported->Der(), identity.certificateDer);
  EXPECT_TRUE(store.FindPrivateKey(*imported).has_value());
}

TEST(PrivateKeyTest, ReadsPemAndRefusesGarbage) {
  const auto& identity = SharedTestIdentity();
  auto key = PrivateKey::FromPem(identity.privateKeyPem);
  ASSERT_TRUE(key.Ok());
  EXPECT_EQ(key->Algorithm(), KeyAlgorithm::Rsa);
  auto again = PrivateKey::FromPem(key->ToPem());
  ASSERT_TRUE(again.Ok());
  auto certificate = Certificate::FromDer(identity.certificateDer);
  ASSERT_TRUE(certificate.Ok());
  EXPECT_TRUE(again->Matches(*certificate));

  EXPECT_FALSE(PrivateKey::FromPem("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n").Ok());
  EXPECT_FALSE(PrivateKey::FromDer(AsBytes("garbage")).Ok());
}

TEST(PrivateKeyTest, EncryptedPemNeedsItsPasswordAndNeverPrompts) {
  ASSERT_TRUE(testutil::HaveOpensslTool()) << "openssl command line not available (scripts/setup installs it)";
  sealrun::testing::TempDir dir;
  sealrun::testing::WriteFileBytes(dir / "key.pem", SharedTestIdentity().privateKeyPem);
  ASSERT_TRUE(testutil::Run("openssl pkcs8 -topk8 -v2 aes-256-cbc -in " + (dir / "key.pem").string() +
                            " -passout pass:secret -out " + (dir / "enc.pem").string()));
  const std::string encrypted = sealrun::testing::ReadFileBytes(dir / "enc.pem");
  EXPECT_TRUE(PrivateKey::FromPem(encrypted, "secret").Ok());
  EXPECT_FALSE(PrivateKey::FromPem(encrypted, "wrong").Ok());
  EXPECT_FALSE(PrivateKey::FromPem(encrypted).Ok());
}

}  // namespace
}  // namespace sealrun::platform::crypto
