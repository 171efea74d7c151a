// Reading a recording's bytes, decompressing zstd and xz with their own libraries (libzstd,
// liblzma) in pieces: the decoders' memory is bounded by the window each format allows (a
// stream asking for more is refused), never by the length of the stream. Writing is the
// same in reverse, at each library's default level.
#include "tools/trace/byte_stream.h"

#include <algorithm>
#include <cstring>

#if defined(LUMEVO_HAVE_ZSTD)
#include <zstd.h>
#endif
#if defined(LUMEVO_HAVE_LZMA)
#include <lzma.h>
#endif

namespace trace {

namespace {

// Turns a file or a block of memory into one forward stream of plain bytes, and does the reverse
// for output. A source settles its compression on its first read, from bytes pulled into input_;
// later reads copy the rest through or feed input_ to a decoder kept behind a void pointer, whose
// real type compression_ tells. Faults stick: the first message stays in error_ and reads return
// nothing until rewind(). A sink is used in the order open, write, finish, and the last of these
// ends the compressed stream and closes the file.
constexpr size_t kInputBytes = 64 * 1024;
constexpr uint8_t kZstdMagic[4] = {0x28, 0xB5, 0x2F, 0xFD};
constexpr uint8_t kXzMagic[6] = {0xFD, '7', 'z', 'X', 'Z', 0x00};
// The largest window either decoder is let take: zstd's own default bound (2^27 bytes) and
// the same for xz, whose highest preset needs 65 MiB.
constexpr int kZstdWindowLogMax = 27;
constexpr uint64_t kXzMemoryLimit = 128ull << 20;

}  // namespace

const char* compression_name(Compression c) {
  switch (c) {
    case Compression::Zstd: return "zstd";
    case Compression::Xz: return "xz";
    case Compression::None: break;
  }
  return "";
}

// Needs 4 bytes to tell zstd and 6 to tell xz; with fewer, or with no match, the answer is None,
// so an empty or very short file is read as it is.
Compression compression_of(const uint8_t* first, size_t count) {
  if (count >= sizeof kZstdMagic && std::memcmp(first, kZstdMagic, sizeof kZstdMagic) == 0) return Compression::Zstd;
  if (count >= sizeof kXzMagic && std::memcmp(first, kXzMagic, sizeof kXzMagic) == 0) return Compression::Xz;
  return Compression::None;
}

bool can_decompress(Compression c) {
  switch (c) {
    case Compression::None: return true;
#if defined(LUMEVO_HAVE_ZSTD)
    case Compression::Zstd: return true;
#endif
#if defined(LUMEVO_HAVE_LZMA)
    case Compression::Xz: return true;
#endif
    // Without a library its case label above is not compiled, so that format lands here.
    // ByteSink::open asks the same question before writing, since one library serves both
    // directions.
    default: return false;
  }
}

ByteSource::ByteSource() : input_(kInputBytes) {}

ByteSource::~ByteSource() {
  end_decoder();
  if (file_) std::fclose(file_);
}

bool ByteSource::open(const std::string& path, std::string& error) {
  if (file_) std::fclose(file_);
  memory_ = nullptr;
  path_ = path;
  // Assigned even when the open fails, so the handle closed above is not closed a second time by
  // the destructor.
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) {
    error = "cannot open " + path;
    return false;
  }
  // The readers' buffers are the only ones: the file is read straight into them.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  return rewind();
}

void ByteSource::open(const uint8_t* data, size_t size) {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  memory_ = data;
  memorySize_ = size;
  // Cannot fail here: with file_ null there is no seek.
  rewind();
}

// Picks the release call by compression_, so it has to run while compression_ still names the
// format the decoder was made for.
void ByteSource::end_decoder() {
  if (!decoder_) return;
#if defined(LUMEVO_HAVE_ZSTD)
  if (compression_ == Compression::Zstd) ZSTD_freeDStream(static_cast<ZSTD_DStream*>(decoder_));
#endif
#if defined(LUMEVO_HAVE_LZMA)
  if (compression_ == Compression::Xz) {
    lzma_end(static_cast<lzma_stream*>(decoder_));
    delete static_cast<lzma_stream*>(decoder_);
  }
#endif
  decoder_ = nullptr;
}

bool ByteSource::rewind() {
  // Must come before compression_ is set back to None below, or the decoder would be dropped
  // without being freed.
  end_decoder();
  error_.clear();
  fileRead_ = offset_ = 0;
  memoryAt_ = 0;
  inAt_ = inEnd_ = 0;
  // With started_ false the next read looks at the first bytes again and makes a fresh decoder.
  inputEnded_ = streamEnded_ = started_ = false;
  compression_ = Compression::None;
  if (file_) {
    std::clearerr(file_);
    if (std::fseek(file_, 0, SEEK_SET) != 0) return fail("read error in " + path_);
  }
  return true;
}

// Seeks to fileRead_, not offset_: the former counts the raw bytes already taken, including those
// still waiting in input_, while the latter counts decompressed bytes. A source in memory has
// nothing to move, as memoryAt_ is its position.
bool ByteSource::reposition() {
  if (!file_) return true;
  std::clearerr(file_);
#if defined(_WIN32)
  const int moved = _fseeki64(file_, int64_t(fileRead_), SEEK_SET);
#else
  const int moved = fseeko(file_, off_t(fileRead_), SEEK_SET);
#endif
  return moved == 0 || fail("read error in " + path_);
}

bool ByteSource::fail(const std::string& what) {
  // The first fault is kept, since later ones may only follow from it. The false result lets
  // callers report and return in one statement.
  if (error_.empty()) error_ = what;
  return false;
}

// Up to `n` bytes of the file (or memory) itself; 0 at its end (inputEnded_) or on a fault.
size_t ByteSource::read_input(uint8_t* out, size_t n) {
  size_t got = 0;
  if (file_) {
    got = std::fread(out, 1, n, file_);
    // Checked only when nothing came: a piece read before a fault is handed on first.
    if (got == 0 && std::ferror(file_)) return fail("read error in " + path_), 0;
  } else if (memory_) {
    got = std::min(n, memorySize_ - memoryAt_);
    std::memcpy(out, memory_ + memoryAt_, got);
    memoryAt_ += got;
  }
  fileRead_ += got;
  // An empty result is the one sign of the end; a short piece is not. So callers must not ask for
  // 0 bytes, which would be taken for the end of the input.
  if (got == 0) inputEnded_ = true;
  return got;
}

// Appends the next piece of the input to what is unread of it, moved to the front; at most
// `limit` bytes in all.
bool ByteSource::fill_input(size_t limit) {
  if (inAt_ > 0) {
    std::memmove(input_.data(), input_.data() + inAt_, inEnd_ - inAt_);
    inEnd_ -= inAt_;
    inAt_ = 0;
  }
  // Needs fewer than `limit` unread bytes, or the subtraction leaves no room or wraps. Both uses
  // keep to this: the first read stops at 6 bytes, and the decoders refill only once input_ is
  // used up.
  inEnd_ += read_input(input_.data() + inEnd_, std::min(limit, input_.size()) - inEnd_);
  return error_.empty();
}

// On a fault the bytes decoded before it are still returned; the next call then returns 0. A
// caller therefore looks at error() after a short read, to tell a fault from the end.
size_t ByteSource::read(uint8_t* out, size_t n) {
  if (!error_.empty() || n == 0) return 0;
  if (!started_) {
    started_ = true;
    // Enough of the file to tell its compression, however it comes in pieces, and no more: an
    // uncompressed file is read straight into the reader's buffer, so that the reader sees
    // the file as it is when each piece is read (one cut after its check is met there).
    while (inEnd_ < sizeof kXzMagic && !inputEnded_)
      if (!fill_input(sizeof kXzMagic)) return 0;
    compression_ = compression_of(input_.data(), inEnd_);
    if (!can_decompress(compression_))
      return fail(std::string("offset 0: a ") + compression_name(compression_) +
                  "-compressed file, which this build cannot decompress (decompress it first: " +
                  (compression_ == Compression::Zstd ? "zstd -d" : "xz -d") +
                  " FILE, or use the native tools, which read it as it is)"),
             0;
#if defined(LUMEVO_HAVE_ZSTD)
    if (compression_ == Compression::Zstd) {
      ZSTD_DStream* d = ZSTD_createDStream();
      if (!d) return fail("offset 0: no memory for the zstd decoder"), 0;
      ZSTD_DCtx_setParameter(d, ZSTD_d_windowLogMax, kZstdWindowLogMax);
      decoder_ = d;
    }
#endif
#if defined(LUMEVO_HAVE_LZMA)
    if (compression_ == Compression::Xz) {
      auto* s = new lzma_stream;
      *s = LZMA_STREAM_INIT;
      // LZMA_CONCATENATED takes several xz streams set one after another as one. The decoder then
      // reports the end only when told by LZMA_FINISH that no input follows, which read_xz does.
      if (lzma_stream_decoder(s, kXzMemoryLimit, LZMA_CONCATENATED) != LZMA_OK) {
        delete s;
        return fail("offset 0: no memory for the xz decoder"), 0;
      }
      decoder_ = s;
    }
#endif
  }
  size_t got = 0;
  switch (compression_) {
    case Compression::None: got = read_raw(out, n); break;
    case Compression::Zstd: got = read_zstd(out, n); break;
    case Compression::Xz: got = read_xz(out, n); break;
  }
  // Added after the decoder returns, which is why the decoders name a fault at offset_ + done.
  offset_ += got;
  return got;
}

// The first bytes read to tell the compression, then the input itself.
size_t ByteSource::read_raw(uint8_t* out, size_t n) {
  // For an uncompressed file with 6 bytes in input_, a read of 4 takes 4 from there; the next read
  // of 4 takes the last 2 and then 2 from the file itself.
  const size_t first = std::min(n, inEnd_ - inAt_);
  std::memcpy(out, input_.data() + inAt_, first);
  inAt_ += first;
  size_t done = first;
  while (done < n && !inputEnded_) {
    const size_t got = read_input(out + done, n - done);
    if (got == 0) break;
    done += got;
  }
  return done;
}

#if defined(LUMEVO_HAVE_ZSTD)
size_t ByteSource::read_zstd(uint8_t* out, size_t n) {
  auto* d = static_cast<ZSTD_DStream*>(decoder_);
  size_t done = 0;
  while (done < n) {
    // Refilled only when the decoder has used up the piece. At the end of the input this adds
    // nothing, and the decoder is still called with empty input to give out what it holds back.
    if (inAt_ == inEnd_ && !inputEnded_ && !fill_input(input_.size())) break;
    // A whole frame decoded and nothing after it: the end.
    if (inAt_ == inEnd_ && inputEnded_ && streamEnded_) break;
    ZSTD_inBuffer in{input_.data(), inEnd_, inAt_};
    ZSTD_outBuffer o{out, n, done};
    const size_t r = ZSTD_decompressStream(d, &o, &in);
    const size_t made = o.pos - done;
    inAt_ = in.pos;
    done = o.pos;
    if (ZSTD_isError(r)) {
      fail("offset " + std::to_string(offset_ + done) + ": zstd stream damaged (" + ZSTD_getErrorName(r) + ")");
      break;
    }
    // The result is 0 when a frame is fully decoded and handed out. A further frame sets this back
    // to false, so a file of several frames reads as one stream and a cut in a later one is still
    // noticed.
    streamEnded_ = r == 0;
    // No output and no input left means no progress is possible: either the last frame just closed
    // or the file was cut inside one.
    if (made == 0 && inAt_ == inEnd_ && inputEnded_) {
      if (!streamEnded_) fail("offset " + std::to_string(offset_ + done) + ": zstd stream cut short");
      break;
    }
  }
  return done;
}
#else
size_t ByteSource::read_zstd(uint8_t*, size_t) { return 0; }
#endif

#if defined(LUMEVO_HAVE_LZMA)
size_t ByteSource::read_xz(uint8_t* out, size_t n) {
  auto* s = static_cast<lzma_stream*>(decoder_);
  size_t done = 0;
  while (done < n && !streamEnded_) {
    if (inAt_ == inEnd_ && !inputEnded_ && !fill_input(input_.size())) break;
    // Set again on each pass, since a refill moves the data in input_ and each call of read() may
    // bring another output buffer.
    s->next_in = input_.data() + inAt_;
    s->avail_in = inEnd_ - inAt_;
    s->next_out = out + done;
    s->avail_out = n - done;
    const lzma_action action = inputEnded_ && inAt_ == inEnd_ ? LZMA_FINISH : LZMA_RUN;
    const lzma_ret r = lzma_code(s, action);
    inAt_ = inEnd_ - s->avail_in;
    const size_t made = (n - done) - s->avail_out;
    // Counted before the result is looked at, so bytes made in a failing call are returned and the
    // offset in the message includes them.
    done += made;
    if (r == LZMA_STREAM_END) {
      streamEnded_ = true;
      break;
    }
    if (r != LZMA_OK) {
      const std::string at = "offset " + std::to_string(offset_ + done) + ": ";
      if (r == LZMA_MEMLIMIT_ERROR)
        fail(at + "xz stream needs more than " + std::to_string(kXzMemoryLimit >> 20) + " MiB to decompress");
      else if (r == LZMA_BUF_ERROR)
        fail(at + "xz stream cut short");
      else
        fail(at + "xz stream damaged (liblzma error " + std::to_string(int(r)) + ")");
      break;
    }
    // liblzma answers a first call without progress with LZMA_OK and reports LZMA_BUF_ERROR only
    // on the next, so a cut stream is caught here already.
    if (made == 0 && action == LZMA_FINISH) {
      fail("offset " + std::to_string(offset_ + done) + ": xz stream cut short");
      break;
    }
  }
  return done;
}
#else
size_t ByteSource::read_xz(uint8_t*, size_t) { return 0; }
#endif

// Looks at the very end of the name and minds case: "a.zst" gives zstd, while "a.ZST" and
// "a.zst.bak" give none.
Compression compression_for_name(const std::string& path) {
  const auto ends = [&path](const char* suffix) {
    const size_t n = std::strlen(suffix);
    return path.size() >= n && path.compare(path.size() - n, n, suffix) == 0;
  };
  if (ends(".zst")) return Compression::Zstd;
  if (ends(".xz")) return Compression::Xz;
  return Compression::None;
}

// Frees the encoder but does not end its stream: a compressed file is complete only after
// finish(). The encoder is released here in either case, as finish() leaves it alone.
ByteSink::~ByteSink() {
  if (encoder_) {
#if defined(LUMEVO_HAVE_ZSTD)
    if (compression_ == Compression::Zstd) ZSTD_freeCStream(static_cast<ZSTD_CStream*>(encoder_));
#endif
#if defined(LUMEVO_HAVE_LZMA)
    if (compression_ == Compression::Xz) {
      lzma_end(static_cast<lzma_stream*>(encoder_));
      delete static_cast<lzma_stream*>(encoder_);
    }
#endif
  }
  if (file_) std::fclose(file_);
}

bool ByteSink::fail(const std::string& what) {
  if (error_.empty()) error_ = what;
  return false;
}

bool ByteSink::open(const std::string& path, Compression c, std::string& error) {
  path_ = path;
  compression_ = c;
  if (!can_decompress(c)) {
    error = std::string("this build cannot write ") + compression_name(c) + "-compressed files";
    return false;
  }
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) {
    error = "cannot create " + path;
    return false;
  }
  output_.resize(kInputBytes);
#if defined(LUMEVO_HAVE_ZSTD)
  if (c == Compression::Zstd) {
    ZSTD_CStream* z = ZSTD_createCStream();
    // With its checksum, as the zstd tool writes it: a damaged frame is refused, not played.
    if (z) ZSTD_CCtx_setParameter(z, ZSTD_c_checksumFlag, 1);
    encoder_ = z;
  }
#endif
#if defined(LUMEVO_HAVE_LZMA)
  if (c == Compression::Xz) {
    auto* s = new lzma_stream;
    *s = LZMA_STREAM_INIT;
    if (lzma_easy_encoder(s, LZMA_PRESET_DEFAULT, LZMA_CHECK_CRC64) != LZMA_OK) {
      delete s;
      // A null encoder_ is what the check below takes as a failure, for both libraries.
      s = nullptr;
    }
    encoder_ = s;
  }
#endif
  if (c != Compression::None && !encoder_) {
    error = std::string("no memory for the ") + compression_name(c) + " encoder";
    return false;
  }
  return true;
}

bool ByteSink::put(const uint8_t* bytes, size_t n) {
  if (n != 0 && std::fwrite(bytes, 1, n, file_) != n) return fail("cannot write " + path_);
  // Reached only after a full write, so bytes_out() leaves out a piece that failed.
  bytesOut_ += n;
  return true;
}

bool ByteSink::write(const uint8_t* bytes, size_t n) {
  if (!error_.empty() || !file_) return false;
  bytesIn_ += n;
  return compression_ == Compression::None ? put(bytes, n) : compress(bytes, n, false);
}

bool ByteSink::finish() {
  if (!file_) return false;
  // After an earlier fault the stream is not ended, but the file is still closed below.
  const bool ended = error_.empty() && (compression_ == Compression::None || compress(nullptr, 0, true));
  // The result matters: buffered bytes may reach the disk only now, so a full disk can first show
  // here.
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  return (ended && closed) || fail("cannot write " + path_);
}

// Passes the input through the encoder, emptying output_ into the file after each round. Without
// `last` it stops once the input is taken, though the encoder may hold bytes back for later; with
// `last` it goes on until the encoder says the stream is ended and nothing is left.
bool ByteSink::compress(const uint8_t* bytes, size_t n, bool last) {
#if defined(LUMEVO_HAVE_ZSTD)
  if (compression_ == Compression::Zstd) {
    auto* z = static_cast<ZSTD_CStream*>(encoder_);
    ZSTD_inBuffer in{bytes, n, 0};
    for (;;) {
      ZSTD_outBuffer o{output_.data(), output_.size(), 0};
      const size_t left = ZSTD_compressStream2(z, &o, &in, last ? ZSTD_e_end : ZSTD_e_continue);
      if (ZSTD_isError(left)) return fail(std::string("zstd: ") + ZSTD_getErrorName(left));
      if (!put(output_.data(), o.pos)) return false;
      // When ending, `left` counts the bytes still to be flushed, so one round of 64 KiB may not
      // be enough.
      if (last ? left == 0 : in.pos == in.size) return true;
    }
  }
#endif
#if defined(LUMEVO_HAVE_LZMA)
  if (compression_ == Compression::Xz) {
    auto* s = static_cast<lzma_stream*>(encoder_);
    s->next_in = bytes;
    s->avail_in = n;
    for (;;) {
      s->next_out = output_.data();
      s->avail_out = output_.size();
      const lzma_ret r = lzma_code(s, last ? LZMA_FINISH : LZMA_RUN);
      if (r != LZMA_OK && r != LZMA_STREAM_END) return fail("xz: liblzma error " + std::to_string(int(r)));
      if (!put(output_.data(), output_.size() - s->avail_out)) return false;
      if (last ? r == LZMA_STREAM_END : s->avail_in == 0) return true;
    }
  }
#endif
  (void)bytes, (void)n, (void)last;
  return false;
}

}  // namespace trace
