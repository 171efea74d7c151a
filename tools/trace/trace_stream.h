// Writing a trace as it is made, for recordings of any length: records are encoded (by the
// one encoding, trace::Encoder) into a buffer that goes to a sink in pieces of whole
// records, so that the file, wherever it ends, is a valid trace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/trace/trace.h"

namespace trace {

// Where the bytes of a streamed trace go.
class Sink {
 public:
  virtual ~Sink() = default;
  // Appends the bytes and hands them on to the file; returns how many of them reached it:
  // all of them, or after a failure (a full disk) the first few or none.
  virtual size_t write(const uint8_t* bytes, size_t count) = 0;
  // Cuts the file back to its first `size` bytes after a failed write.
  virtual void cut(uint64_t size) = 0;
};

class StreamWriter : public Encoder {
 public:
  // The header is the first record, to be committed as the first group; the file never
  // grows past `limit` bytes, which is at least kHeaderBytes so that the header fits.
  StreamWriter(Sink& sink, uint64_t limit);

  enum class Status { Ok, Limit, WriteError };

  // Ends a group of records that belong together (the records of one call): it is kept
  // whole, or dropped whole when it would take the file past the limit. Hands the buffer to
  // the sink once it holds kFlushBytes. Anything but Ok ends the stream: the file holds the
  // groups before, or after a failed write every group that reached it whole.
  Status commit();
  // Hands every committed group to the sink now.
  Status flush();

  // Bytes committed so far, the header included; once the stream has ended, the file's.
  uint64_t size() const { return written_ + whole(); }
  // The vertical blanks of the groups committed so far; once the stream has ended, the
  // file's frames.
  uint64_t frames() const { return groups_.empty() ? writtenFrames_ : groups_.back().frames; }

  static constexpr size_t kFlushBytes = 1u << 20;

 private:
  // Where a committed group ends in the buffer, and the vertical blanks up to its end: a
  // write that reaches the file only in part keeps the groups that it holds whole.
  struct GroupEnd {
    size_t end;
    uint64_t frames;
  };
  size_t whole() const { return groups_.empty() ? 0 : groups_.back().end; }

  Sink& sink_;
  uint64_t limit_;
  uint64_t written_ = 0;          // bytes the sink holds
  uint64_t writtenFrames_ = 0;    // vertical blanks among them
  std::vector<GroupEnd> groups_;  // the committed groups of the buffer, in order
};

}  // namespace trace
