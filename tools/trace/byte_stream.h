// The bytes of a recording as the readers take them: a file, bytes in memory, or either of
// them compressed with zstd or xz (told by their first bytes) and decompressed in pieces, so
// that a recording of any length takes the same memory. The readers of our traces and of
// GPU dumps both read through it, so either format may come compressed. And the other way:
// a file written in pieces, compressed as its name asks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace trace {

enum class Compression : uint8_t { None, Zstd, Xz };

// "zstd", "xz" or "" for none.
const char* compression_name(Compression c);

// The compression the first bytes of a file announce (at least 6 of them to tell xz).
Compression compression_of(const uint8_t* first, size_t count);

// Whether this build can decompress; a build without the libraries (the 32-bit Windows
// tools, the WebAssembly core) refuses compressed files with a line saying how to
// decompress them.
bool can_decompress(Compression c);

class ByteSource {
 public:
  ByteSource();
  ~ByteSource();
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;

  // On failure `error` holds one line ("cannot open PATH"); the compression is found by the
  // first read.
  bool open(const std::string& path, std::string& error);
  // Bytes in memory that outlive the source.
  void open(const uint8_t* data, size_t size);

  // Up to `n` bytes of the (decompressed) stream; fewer only at its end or on a fault, then
  // error() says which. An error names the offset in the decompressed stream where the
  // compressed one was found damaged or cut short.
  size_t read(uint8_t* out, size_t n);
  // Back to the first byte.
  bool rewind();
  // After the state of a source was put back from a copy of memory (the inspector's
  // checkpoints), the file moved to where that state had read it to.
  bool reposition();

  Compression compression() const { return compression_; }
  // Bytes handed out since the first.
  uint64_t offset() const { return offset_; }
  // One line without the reader's prefix, or "".
  const std::string& error() const { return error_; }

 private:
  size_t read_raw(uint8_t* out, size_t n);
  size_t read_zstd(uint8_t* out, size_t n);
  size_t read_xz(uint8_t* out, size_t n);
  size_t read_input(uint8_t* out, size_t n);
  bool fill_input(size_t limit);
  void end_decoder();
  bool fail(const std::string& what);

  std::FILE* file_ = nullptr;
  std::string path_;
  const uint8_t* memory_ = nullptr;
  size_t memorySize_ = 0, memoryAt_ = 0;
  uint64_t fileRead_ = 0;  // bytes taken from the file (or memory) so far
  uint64_t offset_ = 0;
  bool started_ = false;
  Compression compression_ = Compression::None;
  // The compressed input: a piece of the file and where the decoder stands in it.
  std::vector<uint8_t> input_;
  size_t inAt_ = 0, inEnd_ = 0;
  bool inputEnded_ = false;
  bool streamEnded_ = false;  // the decoder reached the end of a whole frame or stream
  void* decoder_ = nullptr;   // ZSTD_DStream or lzma_stream
  std::string error_;
};

// The compression a file name asks for: ".zst" or ".xz" at its end, else none.
Compression compression_for_name(const std::string& path);

class ByteSink {
 public:
  ByteSink() = default;
  ~ByteSink();
  ByteSink(const ByteSink&) = delete;
  ByteSink& operator=(const ByteSink&) = delete;

  // Creates (or empties) the file; false with one line in `error`, also for a compression
  // this build cannot write.
  bool open(const std::string& path, Compression c, std::string& error);
  // Writes the bytes, compressed as asked; false once any write failed (error()).
  bool write(const uint8_t* bytes, size_t n);
  // Ends the compressed stream and closes the file; false on a failed write.
  bool finish();

  uint64_t bytes_in() const { return bytesIn_; }    // before compression
  uint64_t bytes_out() const { return bytesOut_; }  // in the file
  const std::string& error() const { return error_; }

 private:
  bool put(const uint8_t* bytes, size_t n);
  bool compress(const uint8_t* bytes, size_t n, bool last);
  bool fail(const std::string& what);

  std::FILE* file_ = nullptr;
  std::string path_;
  Compression compression_ = Compression::None;
  void* encoder_ = nullptr;  // ZSTD_CStream or lzma_stream
  std::vector<uint8_t> output_;
  uint64_t bytesIn_ = 0, bytesOut_ = 0;
  std::string error_;
};

}  // namespace trace
