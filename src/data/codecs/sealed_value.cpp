// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/codecs/sealed_value.h"

#include <sodium.h>

#include <vector>

namespace fin {
namespace {

constexpr int kBase64 = sodium_base64_VARIANT_ORIGINAL;

bool ready() {
  static const bool initialised = sodium_init() >= 0;
  return initialised;
}

}  // namespace

Sealer::Sealer(std::string_view ownerPassword, std::string_view table) {
  static_assert(sizeof(key_) == crypto_secretbox_KEYBYTES);
  (void)ready();
  // The key: a keyed hash of the owner password, keyed by the table's name.
  crypto_generichash(key_.data(), key_.size(), reinterpret_cast<const unsigned char*>(ownerPassword.data()),
                     ownerPassword.size(), reinterpret_cast<const unsigned char*>(table.data()),
                     std::min<size_t>(table.size(), crypto_generichash_KEYBYTES_MAX));
}

std::string Sealer::seal(std::string_view plain) const {
  std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
  unsigned char* nonce = box.data();
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.data()),
                        plain.size(), nonce, key_.data());
  std::string text(sodium_base64_ENCODED_LEN(box.size(), kBase64), '\0');
  sodium_bin2base64(text.data(), text.size(), box.data(), box.size(), kBase64);
  text.resize(text.size() - 1);  // the encoder's terminating zero
  return text;
}

std::optional<std::string> Sealer::open(std::string_view sealed) const {
  std::vector<unsigned char> box(sealed.size());
  size_t length = 0;
  if (sodium_base642bin(box.data(), box.size(), sealed.data(), sealed.size(), nullptr, &length, nullptr, kBase64) != 0)
    return std::nullopt;
  if (length < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return std::nullopt;
  const unsigned char* nonce = box.data();
  const unsigned char* cipher = box.data() + crypto_secretbox_NONCEBYTES;
  const size_t cipherLength = length - crypto_secretbox_NONCEBYTES;
  std::string plain(cipherLength - crypto_secretbox_MACBYTES, '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), cipher, cipherLength, nonce,
                                 key_.data()) != 0)
    return std::nullopt;
  return plain;
}

}  // namespace fin
