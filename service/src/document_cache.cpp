/*
 * Prepares a document once so that each answer can carry its own nonce without compressing again.
 * The constructor cuts the text at the placeholders and keeps each piece as plain text, as deflate
 * data and as a checksum. From these, plain joins the texts, while gzip joins the compressed
 * pieces with the nonce in between and works out the trailer from the stored checksums and
 * lengths. The separate accepts_gzip reads a request header to tell whether the compressed form
 * may be sent.
 */
#include "document_cache.hpp"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace okurova::service {
namespace {

// Raw deflate of one part, in its own stream so nothing later refers back into it. Every
// part but the last ends with a sync flush (byte-aligned, not final); the last one ends
// the deflate data.
std::string deflate_part(std::string_view text, bool last) {
  // Negative window bits give raw deflate without header or trailer, because the joined parts
  // share the single pair that gzip writes.
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  // The extra 64 bytes leave room for the marker that a sync flush adds, so one deflate call can
  // take the whole input.
  std::string out(deflateBound(&z, static_cast<uLong>(text.size())) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
  // A flush reports Z_OK even when input is left over, so avail_in is checked too; a finished
  // stream has its own code.
  const bool ok = last ? rc == Z_STREAM_END : rc == Z_OK && z.avail_in == 0;
  out.resize(z.total_out);
  deflateEnd(&z);
  if (!ok) throw std::runtime_error("deflate failed");
  return out;
}

// Lowest byte first, as the gzip trailer needs: 0x12345678 is written as 78 56 34 12.
void put_le32(std::string& out, unsigned long v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

}  // namespace

DocumentCache::DocumentCache(std::string_view document, std::string_view placeholder) {
  std::vector<std::string_view> texts;
  std::size_t pos = 0;
  // An empty placeholder would match everywhere without moving pos, so it is skipped and the
  // document stays one part.
  while (!placeholder.empty()) {
    const std::size_t at = document.find(placeholder, pos);
    if (at == std::string_view::npos) break;
    texts.push_back(document.substr(pos, at - pos));
    pos = at + placeholder.size();
  }
  // The rest is added even when empty, so n placeholders always give n + 1 parts, and the last one
  // can end the deflate data. With placeholder X, "aXb" gives "a" and "b", and "aX" gives "a" and
  // "".
  texts.push_back(document.substr(pos));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    Part p;
    p.text = std::string(texts[i]);
    p.deflated = deflate_part(texts[i], i + 1 == texts.size());
    p.crc = crc32(0L, reinterpret_cast<const Bytef*>(p.text.data()), static_cast<uInt>(p.text.size()));
    plain_size_ += p.text.size();
    gzip_size_ += p.deflated.size();
    parts_.push_back(std::move(p));
  }
}

std::string DocumentCache::plain(std::string_view nonce) const {
  std::string out;
  out.reserve(plain_size_ + parts_.size() * nonce.size());
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    if (i) out.append(nonce);
    out.append(parts_[i].text);
  }
  return out;
}

std::string DocumentCache::gzip(std::string_view nonce) const {
  // A stored block holds its length in 16 bits, so a longer nonce would not fit.
  if (nonce.size() > 0xffff) throw std::invalid_argument("nonce too long for one stored block");
  std::string out;
  // 18 is the 10-byte header plus the 8-byte trailer, and 5 is the header of each stored block.
  out.reserve(18 + gzip_size_ + parts_.size() * (nonce.size() + 5));
  // Member header: deflate, no name, no time, Unix.
  out.append("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
  unsigned long crc = crc32(0L, Z_NULL, 0);
  unsigned long size = 0;
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    if (i) {
      // A stored block, not final: header byte (the stream is byte-aligned after a sync
      // flush), then the length and its complement, then the nonce as it is.
      const auto n = static_cast<unsigned>(nonce.size());
      // A nonce of 24 bytes gives 00 18 00 e7 ff before the nonce itself.
      out.push_back('\0');
      out.push_back(static_cast<char>(n & 0xff));
      out.push_back(static_cast<char>(n >> 8));
      out.push_back(static_cast<char>(~n & 0xff));
      out.push_back(static_cast<char>((~n >> 8) & 0xff));
      out.append(nonce);
      crc = crc32(crc, reinterpret_cast<const Bytef*>(nonce.data()), n);
      size += n;
    }
    out.append(parts_[i].deflated);
    // Joins the two checksums using only the length of the part, so its text is not read again.
    // The order must match the output: nonce first, then the part after it.
    crc = crc32_combine(crc, parts_[i].crc, static_cast<z_off_t>(parts_[i].text.size()));
    size += parts_[i].text.size();
  }
  put_le32(out, crc);
  put_le32(out, size & 0xffffffffUL);
  return out;
}

bool accepts_gzip(std::string_view header) {
  auto trim = [](std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
  };
  auto lower = [](std::string_view s) {
    std::string out;
    for (char c : s) if (!std::isspace(static_cast<unsigned char>(c))) out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return out;
  };
  // A named gzip decides; otherwise "*" does; a weight of zero (q=0, q=0.000) refuses.
  int named = -1, star = -1;
  std::size_t pos = 0;
  // The bound is inclusive, so an empty header gives one empty item, which matches no name, and
  // the result is false.
  while (pos <= header.size()) {
    std::size_t end = header.find(',', pos);
    if (end == std::string_view::npos) end = header.size();
    const std::string_view item = header.substr(pos, end - pos);
    pos = end + 1;
    const std::size_t semi = item.find(';');
    const std::string name = lower(trim(item.substr(0, semi)));
    if (name != "gzip" && name != "x-gzip" && name != "*") continue;
    bool refused = false;
    if (semi != std::string_view::npos) {
      const std::string params = lower(item.substr(semi + 1));
      if (const std::size_t q = params.find("q="); q != std::string::npos) {
        std::string_view v = std::string_view(params).substr(q + 2);
        v = v.substr(0, v.find(';'));
        // Only zeros and dots mean refusal: "0.000" refuses, "0.5" does not, and a missing or
        // empty weight accepts.
        refused = !v.empty() && v.find_first_not_of("0.") == std::string_view::npos;
      }
    }
    (name == "*" ? star : named) = refused ? 0 : 1;
  }
  // For "gzip;q=0, *" named is 0 and star is 1, so the answer is no; for "br, *" named stays -1
  // and the star accepts.
  return named >= 0 ? named == 1 : star == 1;
}

}  // namespace okurova::service
