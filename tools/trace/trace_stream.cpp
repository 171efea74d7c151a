#include "tools/trace/trace_stream.h"

namespace trace {

StreamWriter::StreamWriter(Sink& sink, uint64_t limit) : sink_(sink), limit_(limit) { header(); }

StreamWriter::Status StreamWriter::commit() {
  if (written_ + out_.size() > limit_) {
    out_.resize(whole_);
    const Status flushed = flush();
    return flushed == Status::Ok ? Status::Limit : flushed;
  }
  whole_ = out_.size();
  return whole_ >= kFlushBytes ? flush() : Status::Ok;
}

StreamWriter::Status StreamWriter::flush() {
  const bool ok = whole_ == 0 || sink_.write(out_.data(), whole_);
  out_.erase(out_.begin(), out_.begin() + ptrdiff_t(whole_));
  if (!ok) {
    sink_.cut(written_);
    whole_ = 0;
    return Status::WriteError;
  }
  written_ += whole_;
  whole_ = 0;
  return Status::Ok;
}

}  // namespace trace
