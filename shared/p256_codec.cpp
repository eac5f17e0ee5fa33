#include "shared/p256_codec.h"

#include <cstring>

#include "shared/text_util.h"

namespace corvane {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr uint8_t kSequence = 0x30;
constexpr uint8_t kInteger = 0x02;
constexpr uint8_t kBitString = 0x03;
constexpr uint8_t kOctetString = 0x04;
constexpr uint8_t kObjectId = 0x06;
constexpr uint8_t kContext0 = 0xa0;
constexpr uint8_t kContext1 = 0xa1;

// The AlgorithmIdentifier of a P-256 key, SEQUENCE { id-ecPublicKey
// (1.2.840.10045.2.1), prime256v1 (1.2.840.10045.3.1.7) }, whose two OBJECT
// IDENTIFIER contents are used on their own as well. Plain bytes: the
// updater pays for no start-up code.
constexpr char kCurveAlgorithm[] = "\x30\x13\x06\x07\x2a\x86\x48\xce\x3d\x02\x01\x06\x08\x2a\x86\x48\xce\x3d\x03\x01\x07";
constexpr size_t kCurveAlgorithmSize = sizeof kCurveAlgorithm - 1;

// Bytes inside a string that outlives the view: the parsers copy nothing.
struct View {
  const char* data = nullptr;
  size_t size = 0;
  bool Equals(const char* bytes, size_t n) const { return size == n && std::memcmp(data, bytes, n) == 0; }
};

View ViewOf(const std::string& s) { return View{s.data(), s.size()}; }
bool IsEcPublicKeyOid(View oid) { return oid.Equals(kCurveAlgorithm + 4, 7); }
bool IsPrime256v1Oid(View oid) { return oid.Equals(kCurveAlgorithm + 13, 8); }
std::string Prime256v1Oid() { return std::string(kCurveAlgorithm + 13, 8); }

const char kSec1Label[] = "EC PRIVATE KEY";
const char kPkcs8Label[] = "PRIVATE KEY";

int AlphabetIndex(char c) {
  const char* at = c != '\0' ? std::strchr(kAlphabet, c) : nullptr;
  return at ? static_cast<int>(at - kAlphabet) : -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Element(uint8_t tag, const std::string& content) {
  std::string out(1, static_cast<char>(tag));
  const size_t n = content.size();
  if (n < 0x80) {
    out += static_cast<char>(n);
  } else if (n < 0x100) {
    out += '\x81';
    out += static_cast<char>(n);
  } else {
    out += '\x82';
    out += static_cast<char>(n >> 8);
    out += static_cast<char>(n & 0xff);
  }
  return out + content;
}

std::string Bytes(const uint8_t* data, size_t n) { return std::string(reinterpret_cast<const char*>(data), n); }

// A reader of DER elements; every read checks tag and length against what
// is left, so nothing is read past the input.
class DerReader {
 public:
  explicit DerReader(View bytes) : at_(bytes.data), end_(bytes.data + bytes.size) {}
  bool Done() const { return at_ == end_; }
  bool Next(uint8_t tag) const { return at_ != end_ && static_cast<uint8_t>(*at_) == tag; }

  // Reads one element with the tag; its content goes to `content`.
  bool Read(uint8_t tag, View* content) {
    if (!Next(tag) || end_ - at_ < 2) return false;
    const char* pos = at_ + 1;
    size_t length = static_cast<uint8_t>(*pos++);
    if (length >= 0x80) {
      const size_t count = length & 0x7f;
      // Configuration files are small: two length bytes are plenty. Long
      // forms that a short one could hold are not DER.
      if (count == 0 || count > 2 || static_cast<size_t>(end_ - pos) < count) return false;
      length = 0;
      for (size_t i = 0; i < count; ++i) length = (length << 8) | static_cast<uint8_t>(*pos++);
      if (length < 0x80 || (count == 2 && length < 0x100)) return false;
    }
    if (length > static_cast<size_t>(end_ - pos)) return false;
    *content = View{pos, length};
    at_ = pos + length;
    return true;
  }

 private:
  const char* at_;
  const char* end_;
};

// A DER INTEGER content as an unsigned 32-byte big-endian value.
bool UnsignedFromDer(View content, uint8_t out[32]) {
  if (content.size == 0 || (static_cast<uint8_t>(content.data[0]) & 0x80) != 0) return false;
  size_t skip = 0;
  if (content.data[0] == '\0' && content.size > 1) {
    // A leading zero is only there to keep a high bit from meaning "negative".
    if ((static_cast<uint8_t>(content.data[1]) & 0x80) == 0) return false;
    skip = 1;
  }
  const size_t n = content.size - skip;
  if (n > 32) return false;
  std::memset(out, 0, 32);
  std::memcpy(out + 32 - n, content.data + skip, n);
  return true;
}

std::string UnsignedToDer(const uint8_t value[32]) {
  size_t first = 0;
  while (first < 31 && value[first] == 0) ++first;
  std::string content = Bytes(value + first, 32 - first);
  if ((static_cast<uint8_t>(content[0]) & 0x80) != 0) content.insert(content.begin(), '\0');
  return Element(kInteger, content);
}

bool IsAllZero(const uint8_t* data, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (data[i] != 0) return false;
  }
  return true;
}

// BIT STRING content of an uncompressed point: no unused bits, 0x04, X, Y.
std::string PointBits(const P256PublicKey& key) {
  return std::string("\x00\x04", 2) + Bytes(key.xy.data(), key.xy.size());
}

bool PointFromBits(View bits, P256PublicKey* key) {
  if (bits.size != 66 || bits.data[0] != '\0' || bits.data[1] != '\x04') return false;
  std::memcpy(key->xy.data(), bits.data + 2, 64);
  return true;
}

std::string CurveAlgorithm() { return std::string(kCurveAlgorithm, kCurveAlgorithmSize); }

std::string PublicKeyDer(const P256PublicKey& key) {
  return Element(kSequence, CurveAlgorithm() + Element(kBitString, PointBits(key)));
}

std::string Pem(const char* label, const std::string& der) {
  const std::string body = Base64Encode(der);
  std::string out = std::string("-----BEGIN ") + label + "-----\n";
  for (size_t i = 0; i < body.size(); i += 64) out += body.substr(i, 64) + "\n";
  return out + "-----END " + label + "-----\n";
}

// The DER of the first PEM block with exactly this label.
bool PemBlock(const std::string& text, const char* label, std::string* der) {
  const std::string begin = std::string("-----BEGIN ") + label + "-----";
  const std::string end = std::string("-----END ") + label + "-----";
  size_t start = 0;
  for (;;) {
    start = text.find(begin, start);
    if (start == std::string::npos) return false;
    // "-----BEGIN PRIVATE KEY-----" must not match inside a longer label.
    if (start == 0 || text[start - 1] == '\n' || text[start - 1] == '\r') break;
    start += begin.size();
  }
  start += begin.size();
  const size_t stop = text.find(end, start);
  if (stop == std::string::npos) return false;
  return Base64Decode(text.substr(start, stop - start), der) && !der->empty();
}

// ECPrivateKey (RFC 5915). The curve parameters may be left out (inside
// PKCS#8 they are); the public point must be there.
bool Sec1FromDer(View der, P256PrivateKey* key) {
  DerReader outer(der);
  View body, version, secret;
  if (!outer.Read(kSequence, &body) || !outer.Done()) return false;
  DerReader r(body);
  if (!r.Read(kInteger, &version) || !version.Equals("\x01", 1)) return false;
  if (!r.Read(kOctetString, &secret) || secret.size == 0 || secret.size > 32) return false;
  P256PrivateKey parsed;
  std::memcpy(parsed.d.data() + 32 - secret.size, secret.data, secret.size);
  if (IsAllZero(parsed.d.data(), parsed.d.size())) return false;
  View wrapped, inner;
  if (r.Next(kContext0)) {
    if (!r.Read(kContext0, &wrapped)) return false;
    DerReader params(wrapped);
    if (!params.Read(kObjectId, &inner) || !IsPrime256v1Oid(inner) || !params.Done()) return false;
  }
  if (!r.Read(kContext1, &wrapped)) return false;
  DerReader point(wrapped);
  if (!point.Read(kBitString, &inner) || !point.Done() || !PointFromBits(inner, &parsed.pub)) return false;
  if (!r.Done()) return false;
  *key = parsed;
  return true;
}

// PrivateKeyInfo / OneAsymmetricKey (RFC 5958) holding an ECPrivateKey.
bool Pkcs8FromDer(View der, P256PrivateKey* key) {
  DerReader outer(der);
  View body, version, algorithm, oid, curve, secret;
  if (!outer.Read(kSequence, &body) || !outer.Done()) return false;
  DerReader r(body);
  if (!r.Read(kInteger, &version) || (!version.Equals("\0", 1) && !version.Equals("\x01", 1))) {
    return false;
  }
  if (!r.Read(kSequence, &algorithm)) return false;
  DerReader a(algorithm);
  if (!a.Read(kObjectId, &oid) || !IsEcPublicKeyOid(oid) || !a.Read(kObjectId, &curve) ||
      !IsPrime256v1Oid(curve) || !a.Done()) {
    return false;
  }
  // Attributes and a second copy of the public key may follow; the key
  // inside is what counts.
  return r.Read(kOctetString, &secret) && Sec1FromDer(secret, key);
}

}  // namespace

std::string Base64Encode(const std::string& bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = static_cast<uint8_t>(bytes[i]) << 16 | static_cast<uint8_t>(bytes[i + 1]) << 8 |
                       static_cast<uint8_t>(bytes[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const size_t left = bytes.size() - i;
  if (left > 0) {
    uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
    if (left == 2) v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += left == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

bool Base64Decode(const std::string& text, std::string* bytes) {
  std::string out;
  uint32_t bits = 0;
  int count = 0;     // sextets in the current group
  int padding = 0;   // '=' seen
  for (char c : text) {
    if (IsBlank(c)) continue;
    if (c == '=') {
      // Padding completes a group of two or three sextets, and nothing but
      // padding may follow it.
      if (count + padding < 2 || count + padding >= 4) return false;
      ++padding;
      continue;
    }
    const int index = AlphabetIndex(c);
    if (index < 0 || padding > 0) return false;
    bits = bits << 6 | static_cast<uint32_t>(index);
    if (++count == 4) {
      out += static_cast<char>(bits >> 16);
      out += static_cast<char>((bits >> 8) & 0xff);
      out += static_cast<char>(bits & 0xff);
      bits = 0;
      count = 0;
    }
  }
  if (count == 1 || (count > 0 && count + padding != 4)) return false;
  if (count == 0 && padding != 0) return false;
  if (count == 2) {
    if ((bits & 0xf) != 0) return false;
    out += static_cast<char>(bits >> 4);
  } else if (count == 3) {
    if ((bits & 0x3) != 0) return false;
    out += static_cast<char>(bits >> 10);
    out += static_cast<char>((bits >> 2) & 0xff);
  }
  bytes->swap(out);
  return true;
}

std::string SignatureToDer(const P256Signature& signature) {
  return Element(kSequence, UnsignedToDer(signature.rs.data()) + UnsignedToDer(signature.rs.data() + 32));
}

bool SignatureFromDer(const std::string& der, P256Signature* signature) {
  DerReader outer(ViewOf(der));
  View body, r, s;
  if (!outer.Read(kSequence, &body) || !outer.Done()) return false;
  DerReader inner(body);
  P256Signature parsed;
  if (!inner.Read(kInteger, &r) || !inner.Read(kInteger, &s) || !inner.Done() ||
      !UnsignedFromDer(r, parsed.rs.data()) || !UnsignedFromDer(s, parsed.rs.data() + 32) ||
      IsAllZero(parsed.rs.data(), 32) || IsAllZero(parsed.rs.data() + 32, 32)) {
    return false;
  }
  *signature = parsed;
  return true;
}

std::string PublicKeyText(const P256PublicKey& key) { return Base64Encode(PublicKeyDer(key)); }


bool PublicKeyFromText(const std::string& text, P256PublicKey* key) {
  std::string der;
  if (!Base64Decode(text, &der)) return false;
  DerReader outer(ViewOf(der));
  View body, algorithm, bits;
  if (!outer.Read(kSequence, &body) || !outer.Done()) return false;
  DerReader r(body);
  if (!r.Read(kSequence, &algorithm) || !algorithm.Equals(kCurveAlgorithm + 2, kCurveAlgorithmSize - 2)) {
    return false;
  }
  P256PublicKey parsed;
  if (!r.Read(kBitString, &bits) || !r.Done() || !PointFromBits(bits, &parsed)) return false;
  *key = parsed;
  return true;
}

std::string PrivateKeyPem(const P256PrivateKey& key) {
  const std::string body = Element(kInteger, std::string(1, '\x01')) +
                           Element(kOctetString, Bytes(key.d.data(), key.d.size())) +
                           Element(kContext0, Element(kObjectId, Prime256v1Oid())) +
                           Element(kContext1, Element(kBitString, PointBits(key.pub)));
  return Pem(kSec1Label, Element(kSequence, body));
}

bool PrivateKeyFromPem(const std::string& pem, P256PrivateKey* key) {
  std::string der;
  if (PemBlock(pem, kSec1Label, &der)) return Sec1FromDer(ViewOf(der), key);
  if (PemBlock(pem, kPkcs8Label, &der)) return Pkcs8FromDer(ViewOf(der), key);
  return false;
}

bool ParseSerial(const std::string& text, uint64_t* serial) {
  const std::string digits = Trim(text);
  if (digits.empty() || digits.size() > 18) return false;
  uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value == 0) return false;
  *serial = value;
  return true;
}

}  // namespace corvane
