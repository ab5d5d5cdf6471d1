#pragma once
// TDESCrypt: the text cipher of the configuration file, of auth tokens and of
// the enciphered values in user elements.
//
// Triple DES in CBC mode over OpenSSL. The key is the first 16 bytes of the key
// text, used as two-key triple DES (K1 = bytes 0-7, K2 = bytes 8-15, K3 = K1).
// The initialisation vector is fixed per deployment (16 hexadecimal digits).
// Plain texts are padded with blanks to a whole number of 8-byte blocks; no
// block is added when the text already fills its last block, and the blanks are
// NOT removed again by DecStr (callers trim). Enciphered texts are hexadecimal,
// upper case when produced, either case when read.
//
// Key and vector are deployment secrets: no operation of this unit writes them
// to a log line or puts them into an exception message.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/uKwExcept.h"
#include "common/uThreadAnnotations.h"

// Raised for a key of the wrong length, a vector that is not 16 hexadecimal
// digits, an enciphered text that is not whole blocks of hexadecimal digits,
// and failures inside OpenSSL.
class EKwCryptError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EKwCryptError"; }
};

class TDESCrypt {
 public:
  static constexpr std::size_t kKeyBytes = 16;   // bytes of the key text that are used
  static constexpr std::size_t kBlockBytes = 8;  // DES block and vector size

  // keyText: at least 16 bytes; only the first 16 are used (the configuration
  // key is 17 characters by convention). ivHex: exactly 16 hexadecimal digits.
  // Raises EKwCryptError ("No value passed into SetKey" for an empty key).
  TDESCrypt(std::string_view keyText, std::string_view ivHex);
  virtual ~TDESCrypt();  // wipes the key bytes
  TDESCrypt(const TDESCrypt&) = delete;
  TDESCrypt& operator=(const TDESCrypt&) = delete;

  // Replaces the key (same rules as the constructor). Safe against concurrent
  // EncStr/DecStr: each call works on the key it saw when it started.
  void SetKey(std::string_view keyText);

  // Enciphers plain (8-bit text, padded with blanks) and returns upper-case
  // hexadecimal text, 16 digits per block; an empty text gives an empty text.
  // Thread-safe. Raises EKwCryptError on an OpenSSL failure.
  std::string EncStr(std::string_view plain) const;

  // Deciphers hexadecimal text (either case) and returns the plain bytes,
  // padding blanks included. Raises EKwCryptError when the text is not
  // hexadecimal or not a whole number of 8-byte blocks. A wrong key is not
  // detectable here: it gives meaningless bytes. Thread-safe.
  std::string DecStr(std::string_view hex) const;

 private:
  using TKey = std::array<unsigned char, kKeyBytes>;
  using TIV = std::array<unsigned char, kBlockBytes>;

  std::string Run(std::string_view input, bool encipher) const;

  // Constant after construction
  TIV FIV{};

  // Guarded by FCS (SetKey replaces it while other threads may encipher)
  mutable TMutex FCS;
  TKey FKey GUARDED_BY(FCS){};
};

// The class the server instantiates; it adds nothing.
class TCrypt : public TDESCrypt {
 public:
  using TDESCrypt::TDESCrypt;
};

// Upper-case hexadecimal text of bytes.
std::string HexOfBytes(std::string_view bytes);

// The bytes of hexadecimal text (either case, even length). Raises
// EKwCryptError naming `what` (e.g. "Enciphered text") when the text has an odd
// length or a character that is not a hexadecimal digit; the text itself is
// never quoted in the message.
std::string BytesOfHex(std::string_view hex, std::string_view what);
