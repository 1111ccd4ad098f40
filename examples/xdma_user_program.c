/*
 * xdma_user_program.c - a program of one's own against the xdma driver's
 * device nodes: it uses only open, pread, pwrite and close, so it runs
 * unchanged on a real card and on ovrix-xdma-sim serving a simulated design.
 *
 * It expects the example design examples/designs/regblock.sv:
 *   0x0000  ID (0x52454731)   0x0010  A   0x0014  B   0x0018  SUM = A + B
 *   0x10000-0x1FFFF  block RAM
 * It reads the ID and adds two numbers through the user node (the BAR:
 * 4-byte reads and writes), then moves a block into the RAM through
 * xdma<N>_h2c_0 and back through xdma<N>_c2h_0 (the position is the AXI
 * address) and checks it.
 *
 *   cc -o xdma_user_program xdma_user_program.c
 *   ovrix-xdma-sim --design regblock.ovsim /tmp/card &    # wait for "ready"
 *   ./xdma_user_program /tmp/card 0                        # ROOT: / on a real card
 */
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define REG_ID 0x0000
#define REG_A 0x0010
#define REG_B 0x0014
#define REG_SUM 0x0018
#define RAM 0x10000
#define BLOCK 4096 /* bytes */

static const char *root;
static int card;

static int open_node(const char *node, int flags) {
  char path[4096];
  snprintf(path, sizeof path, "%s/dev/xdma%d_%s", root, card, node);
  int fd = open(path, flags);
  if (fd < 0) fprintf(stderr, "cannot open %s: %s\n", path, strerror(errno));
  return fd;
}

/* One 32-bit register of the BAR. */
static int reg_read(int user, off_t offset, uint32_t *value) {
  if (pread(user, value, 4, offset) == 4) return 0;
  fprintf(stderr, "read of the register at 0x%05lx failed: %s\n", (long)offset, strerror(errno));
  return -1;
}

static int reg_write(int user, off_t offset, uint32_t value) {
  if (pwrite(user, &value, 4, offset) == 4) return 0;
  fprintf(stderr, "write of the register at 0x%05lx failed: %s\n", (long)offset, strerror(errno));
  return -1;
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s ROOT N   (ROOT: / for a real card, the stand-in's folder else)\n",
            argv[0]);
    return 2;
  }
  root = argv[1];
  card = atoi(argv[2]);

  int user = open_node("user", O_RDWR);
  int h2c = open_node("h2c_0", O_WRONLY);
  int c2h = open_node("c2h_0", O_RDONLY);
  if (user < 0 || h2c < 0 || c2h < 0) return 1;

  uint32_t id = 0, sum = 0;
  if (reg_read(user, REG_ID, &id) != 0) return 1;
  printf("ID      0x%08x%s\n", id, id == 0x52454731u ? " (REG1)" : " (not regblock?)");
  if (reg_write(user, REG_A, 1234) != 0 || reg_write(user, REG_B, 5678) != 0 ||
      reg_read(user, REG_SUM, &sum) != 0)
    return 1;
  printf("A + B   1234 + 5678 = %u\n", sum);

  /* A block of words into the RAM and back. */
  static uint32_t out[BLOCK / 4], in[BLOCK / 4];
  for (unsigned i = 0; i < BLOCK / 4; i++) out[i] = 0x01000193u * i ^ 0xA5A5A5A5u;
  ssize_t n = pwrite(h2c, out, BLOCK, RAM);
  if (n != BLOCK) {
    fprintf(stderr, "DMA to the card failed: %s\n", n < 0 ? strerror(errno) : "short write");
    return 1;
  }
  n = pread(c2h, in, BLOCK, RAM);
  if (n != BLOCK) {
    fprintf(stderr, "DMA from the card failed: %s\n", n < 0 ? strerror(errno) : "short read");
    return 1;
  }
  int same = memcmp(out, in, BLOCK) == 0;
  printf("DMA     %d bytes to 0x%05x through h2c_0 and back through c2h_0: %s\n", BLOCK, RAM,
         same ? "the same" : "DIFFERENT");

  close(user);
  close(h2c);
  close(c2h);
  return sum == 1234 + 5678 && same ? 0 : 1;
}
