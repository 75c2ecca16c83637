/*
 * Checks a downloaded file against its release record. verifyDownload hashes the file, compares
 * the result with the stated digest and, when a key is given, checks an Ed25519 signature over the
 * text built by signedReleaseText. That text contains the digest, so the signature covers the
 * file's content through its hash, along with the version, platform and architecture. Digests are
 * handled as raw bytes and turned into hex only for messages and the signed text, while keys and
 * signatures arrive as base64.
 */
#include "shell/release_verification.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>
#include <span>

#include <fmt/format.h>

#include "base/quote.h"
#include "base/random.h"

namespace ovrin::shell {

namespace {

constexpr std::size_t kKeySize = 32;

using KeyHandle = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

const unsigned char* bytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

std::string hex(std::string_view raw) { return toHex(std::span(bytes(raw), raw.size())); }

bool isBase64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Standard base64 with padding; none for anything else.
std::optional<std::string> decodeBase64(std::string_view text) {
  // For text made only of '=' the search gives npos, and npos + 1 wraps to 0, so data is empty;
  // "====" then fails the limit of two padding characters below.
  auto data = text.substr(0, text.find_last_not_of('=') + 1);
  if (text.empty() || text.size() % 4 != 0 || text.size() - data.size() > 2) return std::nullopt;
  // EVP_DecodeBlock tolerates white space around the text, so the alphabet is checked beforehand.
  if (!std::all_of(data.begin(), data.end(), isBase64Char)) return std::nullopt;
  // Each four characters give three bytes: a 44-character key ending in one '=' decodes to 33
  // bytes and is cut to 32 below.
  std::string out(text.size() / 4 * 3, '\0');
  int size = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes(text), static_cast<int>(text.size()));
  if (size < 0) return std::nullopt;
  // The decoder counts the padding as zero bytes.
  out.resize(static_cast<std::size_t>(size) - (text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0));
  return out;
}

// The handle is null when OpenSSL refuses the bytes, so callers test it.
KeyHandle publicKeyOf(std::string_view raw) {
  return KeyHandle(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes(raw), raw.size()), EVP_PKEY_free);
}

Result<std::string> sha256OfFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail(fmt::format("cannot read {}", file.string()));
  DigestContext digest(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1) return fail("cannot start SHA-256");
  std::array<char, 64 * 1024> buffer;
  // A short last read sets the stream's fail state although its bytes still count, hence the
  // gcount test. A 100 KiB file gives one block of 64 KiB and one of 36 KiB, then a read of
  // nothing ends the loop.
  while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0) {
    EVP_DigestUpdate(digest.get(), buffer.data(), static_cast<std::size_t>(in.gcount()));
  }
  // Reaching the end of the file also stops the loop; bad() singles out a read error, where the
  // digest would cover only part of the file.
  if (in.bad()) return fail(fmt::format("cannot read {}", file.string()));
  std::array<unsigned char, EVP_MAX_MD_SIZE> sum{};
  unsigned int size = 0;
  EVP_DigestFinal_ex(digest.get(), sum.data(), &size);
  return std::string(reinterpret_cast<const char*>(sum.data()), size);
}

}  // namespace

Result<ReleaseKey> ReleaseKey::Parse(std::string_view base64) {
  auto raw = decodeBase64(base64);
  // The key built here only shows that OpenSSL accepts the bytes; it is discarded, and Verifies
  // builds its own from raw_.
  if (!raw || raw->size() != kKeySize || !publicKeyOf(*raw)) {
    return fail("the release key is not the base64 of a 32-byte Ed25519 public key");
  }
  return ReleaseKey(std::move(*raw));
}

bool ReleaseKey::Verifies(std::string_view message, std::string_view signature) const {
  auto rawSignature = decodeBase64(signature);
  if (!rawSignature) return false;
  auto key = publicKeyOf(raw_);
  DigestContext context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // Ed25519 does its own hashing, so no digest type is passed and the whole message goes in with
  // one call. The && chain keeps a null key or context from reaching OpenSSL.
  bool good = key && context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
              EVP_DigestVerify(context.get(), bytes(*rawSignature), rawSignature->size(), bytes(message),
                               message.size()) == 1;
  ERR_clear_error();  // a refusal leaves its reasons queued on this thread
  return good;
}

// The signer must have signed exactly these bytes, down to the final line break, so a change to
// the layout makes existing signatures fail.
std::string signedReleaseText(const Release& release) {
  return fmt::format("ovrin-release\n{}\n{}/{}\n{}\n", release.version, release.artifact.platform,
                     release.artifact.arch, hex(release.verification.digest));
}

Status verifyDownload(const std::filesystem::path& file, const Release& release,
                       const std::optional<ReleaseKey>& key) {
  if (release.verification.algorithm != "sha256") {
    return fail(fmt::format("verify update: unsupported digest algorithm {}", quote(release.verification.algorithm)));
  }
  auto digest = TRY_WRAP(sha256OfFile(file), "verify update");
  // Both sides are raw bytes, 32 of them for SHA-256; a digest stored as 64 hex characters would
  // not match.
  if (digest != release.verification.digest) {
    return fail(fmt::format("verify update: the download's sha256 is {}, the release's is {}", hex(digest),
                            hex(release.verification.digest)));
  }
  // Without a key the matching digest is enough and a signature goes unexamined; with one, a
  // missing signature is an error.
  if (!key) return {};
  if (release.verification.signature.empty()) {
    return fail(fmt::format("verify update: release {} is not signed", release.version));
  }
  if (!key->Verifies(signedReleaseText(release), release.verification.signature)) {
    return fail(fmt::format("verify update: release {} has a bad signature", release.version));
  }
  return {};
}

}  // namespace ovrin::shell
