// The encodings of signed configuration against OpenSSL: keys and signatures
// made by either side are read by the other, byte for byte where DER fixes
// the bytes.
#include "shared/p256_codec.h"

#include <gtest/gtest.h>

#include "openssl_p256.h"

namespace corvane {
namespace {

std::string Hex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

TEST(P256CodecTest, Base64MatchesTheStandardVectorsAndRefusesDamage) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\xff\xfe\x00", 3), "//4A"}};
  for (const auto& v : vectors) {
    EXPECT_EQ(Base64Encode(v.first), v.second);
    std::string decoded;
    ASSERT_TRUE(Base64Decode(v.second, &decoded)) << v.second;
    EXPECT_EQ(decoded, v.first);
  }
  std::string decoded;
  EXPECT_TRUE(Base64Decode(" Zm9v\r\nYmFy\n", &decoded));
  EXPECT_EQ(decoded, "foobar");
  for (const char* bad : {"Zg=", "Zg", "Z", "Zh==", "Zm9=", "Zg==Zg==", "Zm9v=", "Zm$v", "=Zm9", "Zg===",
                          "Proc-Type: 4,ENCRYPTED"}) {
    EXPECT_FALSE(Base64Decode(bad, &decoded)) << bad;
  }
}

TEST(P256CodecTest, SignaturesMadeByOpenSslRoundTripByteForByte) {
  ossl::Pkey key = ossl::Generate();
  P256PrivateKey raw_key;
  ASSERT_TRUE(key && ossl::ToRaw(key.get(), &raw_key));
  // Enough signatures that r or s with a high bit (a leading zero in DER)
  // and shorter values turn up.
  int padded = 0;
  for (int i = 0; i < 300; ++i) {
    const std::string message = "serial=" + std::to_string(i);
    const std::string der = ossl::SignDer(key.get(), message);
    P256Signature ours, reference;
    ASSERT_TRUE(SignatureFromDer(der, &ours)) << i;
    ASSERT_TRUE(ossl::DerToRaw(der, &reference));
    EXPECT_EQ(ours.rs, reference.rs);
    EXPECT_EQ(SignatureToDer(ours), der);
    EXPECT_EQ(ossl::RawToDer(ours), der);
    padded += der.size() > 70 ? 1 : 0;
  }
  EXPECT_GT(padded, 0);
}

TEST(P256CodecTest, SignatureParserRefusesWhatIsNotStrictDer) {
  const std::string r(32, '\x11');
  const std::string good = Hex("3006020101020102");
  P256Signature sig;
  ASSERT_TRUE(SignatureFromDer(good, &sig));
  EXPECT_EQ(sig.rs[31], 1);
  EXPECT_EQ(sig.rs[63], 2);
  const char* bad[] = {
      "",                                // nothing
      "300602010102010200",              // trailing byte
      "30810602010102010",               // long length form for a short length, cut
      "3081060201010201020",             // odd
      "308106020101020102",              // long form where the short one fits
      "3006020181020102",                // negative r
      "300702020001020102",              // leading zero that is not needed
      "3006020100020102",                // r = 0
      "3007020101020102",                // sequence longer than its content
      "3105020101020102",                // not a sequence
      "30060201010401",                  // s is no INTEGER
      "3009020101020102020103",          // a third integer
  };
  for (const char* hex : bad) EXPECT_FALSE(SignatureFromDer(Hex(hex), &sig)) << hex;
  // 33 significant bytes do not fit P-256.
  const std::string too_long = Hex("3026") + Hex("0221") + std::string(1, '\x01') + r + Hex("020101");
  EXPECT_FALSE(SignatureFromDer(too_long, &sig));
}

TEST(P256CodecTest, PublicKeyTextIsOpenSslsSubjectPublicKeyInfo) {
  ossl::Pkey key = ossl::Generate();
  P256PrivateKey raw;
  ASSERT_TRUE(key && ossl::ToRaw(key.get(), &raw));
  const std::string text = PublicKeyText(raw.pub);
  EXPECT_EQ(text, Base64Encode(ossl::PublicDer(key.get())));
  P256PublicKey back;
  ASSERT_TRUE(PublicKeyFromText(text, &back));
  EXPECT_EQ(back.xy, raw.pub.xy);
  // Another curve, a compressed point and damage are refused.
  ossl::Pkey p384(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-384"));
  EXPECT_FALSE(PublicKeyFromText(Base64Encode(ossl::PublicDer(p384.get())), &back));
  std::string der = ossl::PublicDer(key.get());
  std::string compressed = der;
  compressed[26] = '\x02';
  EXPECT_FALSE(PublicKeyFromText(Base64Encode(compressed), &back));
  EXPECT_FALSE(PublicKeyFromText(Base64Encode(der + "x"), &back));
  EXPECT_FALSE(PublicKeyFromText(Base64Encode(der.substr(0, der.size() - 1)), &back));
  EXPECT_FALSE(PublicKeyFromText(text.substr(1), &back));
}

TEST(P256CodecTest, PrivateKeysTravelBothWaysBetweenUsAndOpenSsl) {
  ossl::Pkey key = ossl::Generate();
  P256PrivateKey raw;
  ASSERT_TRUE(key && ossl::ToRaw(key.get(), &raw));

  // Ours is read by OpenSSL as the same key pair.
  ossl::Pkey read = ossl::ReadPrivatePem(PrivateKeyPem(raw));
  ASSERT_TRUE(read);
  EXPECT_EQ(EVP_PKEY_eq(read.get(), key.get()), 1);
  EXPECT_EQ(PrivateKeyPem(raw).find("-----BEGIN EC PRIVATE KEY-----\n"), 0u);

  // OpenSSL's SEC1 and PKCS#8 files are read by us, also after other blocks.
  for (bool pkcs8 : {false, true}) {
    const std::string pem = "-----BEGIN EC PARAMETERS-----\nBggqhkjOPQMBBw==\n-----END EC PARAMETERS-----\n" +
                            ossl::WritePrivatePem(key.get(), pkcs8);
    P256PrivateKey ours;
    ASSERT_TRUE(PrivateKeyFromPem(pem, &ours)) << pem;
    EXPECT_EQ(ours.d, raw.d);
    EXPECT_EQ(ours.pub.xy, raw.pub.xy);
    // And a signature by the key we read verifies with OpenSSL.
    ossl::OpenSslP256 crypto;
    P256Signature sig;
    ASSERT_TRUE(crypto.Sign(ours, "text", &sig));
    EXPECT_TRUE(ossl::VerifyDer(key.get(), "text", SignatureToDer(sig)));
    EXPECT_FALSE(ossl::VerifyDer(key.get(), "texT", SignatureToDer(sig)));
  }

  P256PrivateKey ours;
  ossl::Pkey p384(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-384"));
  EXPECT_FALSE(PrivateKeyFromPem(ossl::WritePrivatePem(p384.get(), false), &ours));
  EXPECT_FALSE(PrivateKeyFromPem(ossl::WritePrivatePem(p384.get(), true), &ours));
  const std::string pem = PrivateKeyPem(raw);
  EXPECT_FALSE(PrivateKeyFromPem(pem.substr(0, pem.size() / 2), &ours));
  EXPECT_FALSE(PrivateKeyFromPem("", &ours));
  // A key without its public point cannot be used (the point is not derived here).
  std::string no_point = "-----BEGIN EC PRIVATE KEY-----\n" +
                         Base64Encode(Hex("302502010104") + std::string(1, '\x20') + std::string(32, '\x07')) +
                         "\n-----END EC PRIVATE KEY-----\n";
  EXPECT_FALSE(PrivateKeyFromPem(no_point, &ours));
}

TEST(P256CodecTest, SerialIsAPositiveDecimalThatCannotOverflow) {
  uint64_t serial = 0;
  EXPECT_TRUE(ParseSerial(" 42 ", &serial));
  EXPECT_EQ(serial, 42u);
  EXPECT_TRUE(ParseSerial("999999999999999999", &serial));
  EXPECT_EQ(serial, 999999999999999999ull);
  for (const char* bad : {"", "0", "-1", "+1", "1a", "1.5", "1 2", "9999999999999999999"}) {
    EXPECT_FALSE(ParseSerial(bad, &serial)) << bad;
  }
}

}  // namespace
}  // namespace corvane
