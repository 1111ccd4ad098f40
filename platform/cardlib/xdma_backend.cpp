// xdma_backend.cpp - the xdma backend: the card library's entries
// (backend.hpp) over XdmaCard (cardlib/xdma), which drives a real card
// through the xdma driver's device nodes.
//
// The cards are the user nodes below OVRIX_XDMA_ROOT, read afresh at each
// open: card k of the list is the k-th N of /dev/xdma<N>_user, ascending.
// One XdmaCard per open card, shared by its handles. Its FPGA always counts as
// configured; it has no clocks set through ovrix. Programmed words reach the
// user BAR; DMA reaches the whole 32-bit AXI space of the card.
#include <memory>
#include <string>
#include <vector>

#include "backend.hpp"
#include "vcard_control.h"
#include "xdma_card.hpp"
#include "xdma_status.hpp"

namespace ovrix {
namespace cardlib {
namespace {

namespace x = ovrix::xdma;

static_assert(x::ADMXRC2_CARD_NOT_FOUND == ::ADMXRC2_CARD_NOT_FOUND &&
                  x::ADMXRC2_NULL_POINTER == ::ADMXRC2_NULL_POINTER &&
                  x::ADMXRC2_INVALID_INDEX == ::ADMXRC2_INVALID_INDEX &&
                  x::ADMXRC2_INVALID_WIDTH == ::ADMXRC2_INVALID_WIDTH &&
                  x::ADMXRC2_REGION_OUT_OF_RANGE == ::ADMXRC2_REGION_OUT_OF_RANGE &&
                  x::ADMXRC2_FILE_NOT_FOUND == ::ADMXRC2_FILE_NOT_FOUND &&
                  x::ADMXRC2_INVALID_DMA_CHANNEL == ::ADMXRC2_INVALID_DMA_CHANNEL &&
                  x::ADMXRC2_NO_MEMORY == ::ADMXRC2_NO_MEMORY &&
                  x::ADMXRC2_CARD_IN_USE == ::ADMXRC2_CARD_IN_USE &&
                  x::ADMXRC2_BAR_NOT_MAPPED == ::ADMXRC2_BAR_NOT_MAPPED &&
                  x::ADMXRC2_IO_ERROR == ::ADMXRC2_IO_ERROR &&
                  x::ADMXRC2_NO_PROGRAMMER == ::ADMXRC2_NO_PROGRAMMER &&
                  x::ADMXRC2_PROGRAM_FAILED == ::ADMXRC2_PROGRAM_FAILED &&
                  x::ADMXRC2_CARD_GONE == ::ADMXRC2_CARD_GONE,
              "the xdma cards' statuses are the card library's");

constexpr uint64_t kAxiSpace = uint64_t{1} << 32;

// A status of XdmaCard, with its reason made the library's.
uint32_t pass(uint32_t status, const std::string &reason) {
  if (status != ADMXRC2_SUCCESS && !reason.empty()) set_reason(status, reason.c_str());
  return status;
}

x::XdmaCard &at(void *card) { return *static_cast<x::XdmaCard *>(card); }

uint32_t find(bool by_index, uint32_t key, uint32_t *index) {
  const std::vector<uint32_t> cards = x::list_cards(x::root_from_env());
  for (size_t i = 0; i < cards.size(); i++)
    if (by_index ? i == key : cards[i] == key) {
      *index = static_cast<uint32_t>(i);
      return ADMXRC2_SUCCESS;
    }
  return ADMXRC2_CARD_NOT_FOUND;
}

uint32_t open(uint32_t index, void **card) {
  const std::string root = x::root_from_env();
  const std::vector<uint32_t> cards = x::list_cards(root);
  if (index >= cards.size()) return ADMXRC2_CARD_NOT_FOUND;  // gone since find
  std::unique_ptr<x::XdmaCard> opened;
  std::string reason;
  const uint32_t st = x::XdmaCard::open(root, cards[index], &opened, &reason);
  if (st != ADMXRC2_SUCCESS) return pass(st, reason);
  *card = opened.release();
  return ADMXRC2_SUCCESS;
}

void close(void *card) { delete &at(card); }

void card_info(void *card, ADMXRC2_CARD_INFO *out) { at(card).card_info(out); }

bool space_info(void *card, uint32_t index, ADMXRC2_SPACE_INFO *out) {
  if (index != 0) return false;
  at(card).space_info(out);
  return true;
}

bool bank_info(void *, uint32_t, ADMXRC2_BANK_INFO *) { return false; }

bool configured(void *) { return true; }

uint64_t programmed_range(void *card) { return at(card).bar_size(); }

uint64_t dma_range(void *) { return kAxiSpace; }

uint32_t configure(void *card, const char *file, ConfigureLock &lock) {
  // Programming takes seconds: other cards go on meanwhile, and this card's
  // transfers wait inside XdmaCard until it is back.
  lock.unlock();
  std::string reason;
  const uint32_t st = at(card).configure(file, &reason, interrupt_check());
  lock.relock();
  return pass(st, reason);
}

uint32_t set_clock(void *, uint32_t, double, double *) { return ADMXRC2_CLOCKS_NOT_SET; }

uint32_t programmed(void *card, bool write, uint32_t width, uint32_t, uint32_t offset, void *buf,
                    uint32_t length) {
  std::string reason;
  return pass(at(card).programmed(write, width, offset, buf, length, &reason), reason);
}

bool has_channel(void *card, uint32_t channel, bool to_card) {
  return at(card).has_channel(channel, to_card);
}

uint32_t dma(void *card, bool to_card, uint32_t channel, uint32_t offset, void *buf,
             uint32_t length) {
  std::string reason;
  return pass(at(card).dma(to_card, channel, offset, buf, length, &reason), reason);
}

}  // namespace

const Backend kXdmaBackend = {
    "xdma",     find,        open,      close,      card_info, space_info,
    bank_info,  configured,  programmed_range, dma_range, configure, set_clock,
    programmed, has_channel, dma,       nullptr,
};

}  // namespace cardlib
}  // namespace ovrix
