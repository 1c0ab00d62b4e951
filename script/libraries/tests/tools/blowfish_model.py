#!/usr/bin/python3
"""An independent model of the library's string cipher, for the tests.

    blowfish_model.py KEY_HEX PLAIN_HEX   prints the enciphered text in hex

pi's hexadecimal digits come from Stormer's arctangent formula (the
generator of the table uses Machin's), so an error in either shows.
"""

import sys

TABLE_BYTES = 4168
MASK = 0xFFFFFFFF


def pi_fraction_bytes(count):
    guard = 64
    bits = count * 8 + guard
    one = 1 << bits

    def atan_inv(x):
        total = term = one // x
        n, sign, x2 = 1, -1, x * x
        while term:
            term //= x2
            total += sign * (term // (2 * n + 1))
            sign, n = -sign, n + 1
        return total

    # pi/4 = 44 atan(1/57) + 7 atan(1/239) - 12 atan(1/682) + 24 atan(1/12943)
    pi = 4 * (44 * atan_inv(57) + 7 * atan_inv(239) - 12 * atan_inv(682) + 24 * atan_inv(12943))
    frac = (pi - 3 * one) >> guard
    return frac.to_bytes(count, "big")


class Cipher:
    def __init__(self, key):
        t = pi_fraction_bytes(TABLE_BYTES)
        self.p = [t[i] for i in range(18)]
        starts = [18, 18 + 256, 18 + 256 + 512, 18 + 256 + 512 + 768]
        self.s = [[t[o + j] for j in range(256)] for o in starts]
        pos = 0
        for i in range(18):
            word = 0
            for _ in range(4):
                word = (word << 8) | key[pos % len(key)]
                pos += 1
            self.p[i] ^= word
        l = r = 0
        for i in range(0, 18, 2):
            l, r = self.encipher(l, r)
            self.p[i], self.p[i + 1] = l, r
        for box in self.s:
            for j in range(0, 256, 2):
                l, r = self.encipher(l, r)
                box[j], box[j + 1] = l, r

    def f(self, x):
        a, b, c, d = x & 0xFF, (x >> 8) & 0xFF, (x >> 16) & 0xFF, x >> 24
        return ((((self.s[0][a] + self.s[1][b]) & MASK) ^ self.s[2][c]) + self.s[3][d]) & MASK

    def encipher(self, l, r):
        for i in range(16):
            l ^= self.p[i]
            r ^= self.f(l)
            l, r = r, l
        l, r = r, l
        r ^= self.p[16]
        l ^= self.p[17]
        return l, r

    def encrypt(self, plain):
        n = (len(plain) + 7) // 8
        out = bytearray(len(plain).to_bytes(4, "little"))
        padded = plain + bytes(8 * n - len(plain))
        for b in range(n):
            block = padded[8 * b:8 * b + 8]
            l, r = self.encipher(int.from_bytes(block[:4], "little"), int.from_bytes(block[4:], "little"))
            out += l.to_bytes(4, "little") + r.to_bytes(4, "little")
        return bytes(out)


def main():
    key, plain = bytes.fromhex(sys.argv[1]), bytes.fromhex(sys.argv[2])
    print(Cipher(key).encrypt(plain).hex())


if __name__ == "__main__":
    main()
