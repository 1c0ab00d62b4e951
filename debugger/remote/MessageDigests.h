#pragma once
// Message digests with one object design: a block-oriented base that
// buffers input and counts blocks, the MD4 family's chaining values, and
// MD5 (RFC 1321).

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vindral {

class EMessageDigestError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TMessageDigest {
 public:
  TMessageDigest(int ABlockSize, int ADigestSize);
  virtual ~TMessageDigest() = default;

  void Update(const void* Data, size_t Length);
  void UpdateString(std::string_view Text) { Update(Text.data(), Text.size()); }
  virtual void Finish() { FComplete = true; }
  virtual void Reset();
  virtual std::string AlgorithmName() const = 0;
  std::string HexDigest() const;
  const std::vector<uint8_t>& Digest() const { return FDigest; }
  bool Complete() const { return FComplete; }

 protected:
  // Processes Count whole blocks; overriding classes call this after their work.
  virtual void TransformBlocks(const uint8_t* /*Blocks*/, size_t Count) { FBlockCount += Count; }

  int FBlockSize, FDigestSize;
  std::vector<uint8_t> FBuffer;
  size_t FPending = 0;
  uint64_t FBlockCount = 0;
  std::vector<uint8_t> FDigest;
  bool FComplete = false;
};

class TMD4Family : public TMessageDigest {
 public:
  TMD4Family(int ABlockSize, int ADigestSize, std::vector<uint32_t> AInitial, bool ABigEndian);
  void Finish() override;
  void Reset() override;

 protected:
  std::vector<uint32_t> FInitial, FChain;
  bool FBigEndian;
};

class TMD5 : public TMD4Family {
 public:
  TMD5();
  std::string AlgorithmName() const override { return "MD5"; }

 protected:
  void TransformBlocks(const uint8_t* Blocks, size_t Count) override;
};

}  // namespace vindral
