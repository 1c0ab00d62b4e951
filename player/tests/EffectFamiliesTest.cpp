// One small frame of each family against the drawing rules written out
// again here: which pixels show the new picture. Sizes are odd and
// unequal so halves, rounding and the longer side all matter.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "EffectPictures.h"
#include "platform/rtl/MulDiv.h"
#include "player/PSEffect.h"

namespace vindral::player {
namespace {

using namespace testing;

struct TMeasure {
  int W, H, X, Y, S, Progress;
};

TMeasure Measure(int W, int H, int Step, int Progress) {
  TMeasure M{W, H, 0, 0, 0, Progress};
  if (W >= H) {
    M.X = MulDiv(W, Progress, 100);
    M.Y = MulDiv(M.X, H, W);
    M.S = MulDiv(W, Step, 90);
  } else {
    M.Y = MulDiv(H, Progress, 100);
    M.X = MulDiv(M.Y, W, H);
    M.S = MulDiv(H, Step, 90);
  }
  M.S = std::max(M.S, 1);
  return M;
}

// The expected cover as a list of rectangles [l, t, r, b], united.
using TCover = std::function<std::vector<TRect>(const TMeasure&)>;

struct TFamilyCase {
  int Style;
  TCover Cover;
};

int h(int V) {
  return V / 2;
}

TRect Box(int L, int T, int R, int B) {
  return {std::min(L, R), std::min(T, B), std::max(L, R), std::max(T, B)};
}

std::vector<TFamilyCase> Cases() {
  return {
      // Block: destination rectangles of the copies.
      // A copy from an empty source draws nothing.
      {9,
       [](const TMeasure& M) {
         if (h(M.W + M.X) == h(M.W - M.X)) return std::vector<TRect>{};
         return std::vector{Box(M.X - M.W, 0, 2 * M.W - M.X, M.H)};
       }},
      {12,
       [](const TMeasure& M) {
         return std::vector{Box(0, 0, h(M.X) + 1, M.H), Box(M.W - h(M.X) - 1, 0, M.W, M.H)};
       }},
      {29,
       [](const TMeasure& M) {
         return std::vector{Box(0, 0, M.W, h(M.Y) + 1), Box(0, M.H - h(M.Y) - 1, M.W, M.H)};
       }},
      {51,
       [](const TMeasure& M) {
         if (h(M.W + M.X) == h(M.W - M.X) || h(M.H + M.Y) == h(M.H - M.Y)) return std::vector<TRect>{};
         return std::vector{Box(M.X - M.W, M.Y - M.H, 2 * M.W - M.X, 2 * M.H - M.Y)};
       }},
      {53, [](const TMeasure& M) { return std::vector{Box(h(M.W - M.X), h(M.H - M.Y), h(M.W + M.X), h(M.H + M.Y))}; }},
      {54,
       [](const TMeasure& M) {
         return std::vector{Box(0, 0, M.W, h(M.Y)), Box(0, M.H - h(M.Y), M.W, M.H), Box(0, 0, h(M.X), M.H),
                            Box(M.W - h(M.X), 0, M.W, M.H)};
       }},
      {56,
       [](const TMeasure& M) {
         const int W = M.W, H = M.H, X = M.X, Y = M.Y;
         return std::vector{Box(0, 0, h(X) + 1, h(Y) + 1), Box(0, H - h(Y), h(X) + 1, H), Box(W - h(X), H - h(Y), W, H),
                            Box(W - h(X), 0, W, h(Y) + 1)};
       }},
      {57,
       [](const TMeasure& M) {
         const int W = M.W, H = M.H, X = M.X, Y = M.Y;
         return std::vector{Box(h(X - W), 0, h(X) + 1, h(H) + 1), Box(h(W) - 1, h(Y - H), W, h(Y) + 1),
                            Box(W - h(X), h(H) - 1, h(W - X) + W, H), Box(0, H - h(Y), h(W) + 1, h(H - Y) + H)};
       }},
      // Blinds and slats.
      {136,
       [](const TMeasure& M) {
         std::vector<TRect> R;
         const int P = std::max(M.W / M.S, 1);
         for (int K = 0; K * P < M.W; ++K) R.push_back(Box(K * P, 0, K * P + M.Progress * P / 100, M.H));
         return R;
       }},
      {139,
       [](const TMeasure& M) {
         std::vector<TRect> R;
         const int P = std::max(M.X, 1);
         for (int K = 0; M.W - K * P >= 0; ++K)
           R.push_back(Box(M.W - M.Progress * P / 100 - K * P, 0, M.W - K * P, M.H));
         return R;
       }},
      {141,
       [](const TMeasure& M) {
         std::vector<TRect> R;
         const int P = std::max(M.Y, 1);
         for (int K = 0; M.H - K * P >= 0; ++K)
           R.push_back(Box(0, M.H - M.Progress * P / 100 - K * P, M.W, M.H - K * P));
         return R;
       }},
      {147,
       [](const TMeasure& M) {
         std::vector<TRect> R;
         const int P = std::max(M.W / M.S, 1), G = M.Progress * P / 200;
         for (int K = 0; h(P) - G + K * P < M.W; ++K) R.push_back(Box(h(P) - G + K * P, 0, h(P) + G + K * P, M.H));
         const int Q = std::max(M.Y, 1);
         for (int K = 0; K * Q < M.H; ++K) R.push_back(Box(0, K * Q, M.W, K * Q + M.Progress * Q / 100));
         return R;
       }},
      // Rectangular shred.
      {142,
       [](const TMeasure& M) {
         std::vector<TRect> R;
         const int Xs = M.X / M.S, Ys = M.Y / M.S, Cell = M.S > 1 ? M.S / 2 : M.S;
         for (int I = Cell; I >= 0; --I)
           for (int J = Cell; J >= 0; --J)
             R.push_back(
                 Box(J * (M.W / Cell) - Xs, I * (M.H / Cell) - Ys, J * (M.W / Cell) + Xs, I * (M.H / Cell) + Ys));
         return R;
       }},
      // Bars of kind 3 from both sides at once, and both directions together.
      {64,
       [](const TMeasure& M) {
         std::vector<TRect> R;
         for (int I = 0; I < M.H + 5; I += 10) {
           R.push_back(Box(0, I + 5, M.X, I + 10));
           R.push_back(Box(M.W - M.X, I, M.W, I + 5));
         }
         return R;
       }},
  };
}

std::string Compare(const QImage& Frame, const std::vector<TRect>& Cover) {
  std::string Out;
  int Count = 0;
  for (int Y = 0; Y < Frame.height(); ++Y)
    for (int X = 0; X < Frame.width(); ++X) {
      bool Inside = false;
      for (const TRect& R : Cover) Inside = Inside || (X >= R.Left && X < R.Right && Y >= R.Top && Y < R.Bottom);
      const bool New = At(Frame, X, Y) != OldColour;
      if (Inside == New) continue;
      if (++Count <= 8) Out += std::to_string(X) + "," + std::to_string(Y) + (Inside ? "+ " : "- ");
    }
  if (Count > 8) Out += "... " + std::to_string(Count) + " in all";
  return Out;
}

TEST(EffectFamilies, NewPictureShowsWhereTheRulesPutIt) {
  struct TSize {
    int W, H;
  };
  for (const TFamilyCase& Case : Cases())
    for (TSize Size : {TSize{37, 23}, TSize{23, 41}})
      for (int Step : {4, 30})
        for (int Progress : {1, 13, 50, 77, 99}) {
          const QImage New = CodedPicture(Size.W, Size.H);
          QImage Frame = Plain(Size.W, Size.H, OldColour);
          TRect R{0, 0, Size.W, Size.H};
          TEffectContext Context;
          EffectEntry(Case.Style)->Proc(Frame, New, R, Step, Progress, Context);
          EXPECT_EQ(Compare(Frame, Case.Cover(Measure(Size.W, Size.H, Step, Progress))), "")
              << "style " << Case.Style << " on " << Size.W << "x" << Size.H << " step " << Step << " at " << Progress;
        }
}

// The shreds draw their ragged ends in a fixed order from the player's
// generator: two values a band for one side, four for both.
TEST(EffectFamilies, ShredsDrawTheirEdgesInOrder) {
  constexpr int W = 43, H = 27;
  for (int Progress : {10, 60}) {
    const TMeasure M = Measure(W, H, 4, Progress);
    const QImage New = CodedPicture(W, H);
    for (int Style : {65, 67, 79}) {
      QImage Frame = Plain(W, H, OldColour);
      TRect R{0, 0, W, H};
      TEffectContext Context;
      Context.Random.SetState(12345);
      TRandomGenerator Rnd(12345);
      EffectEntry(Style)->Proc(Frame, New, R, 4, Progress, Context);
      std::vector<TRect> Cover;
      if (Style == 65 || Style == 67) {
        const int J = M.X < W ? W / 7 : 0;
        for (int O = 0; O < H; O += 5) {
          const int B = O + H % 5 + 5;
          const int R1 = int(Rnd.RandomInt(J)), R2 = int(Rnd.RandomInt(J));
          if (Style == 65) {
            Cover.push_back(Box(W - M.X + R1 - R2, O, W, B));
          } else {
            const int R3 = int(Rnd.RandomInt(J)), R4 = int(Rnd.RandomInt(J));
            Cover.push_back(Box(h(W - M.X + R1 - R2), O, h(W), B));
            Cover.push_back(Box(h(W), O, h(M.X + W + R3 - R4), B));
          }
        }
      } else {
        const int J = M.Y < H ? H / 7 : 0;
        for (int O = 0; O < W; O += 5) {
          const int B = O + W % 5 + 5;
          const int R1 = int(Rnd.RandomInt(J)), R2 = int(Rnd.RandomInt(J)), R3 = int(Rnd.RandomInt(J)),
                    R4 = int(Rnd.RandomInt(J));
          Cover.push_back(Box(O, H - h(M.Y + R1 - R2), B, H));
          Cover.push_back(Box(O, 0, B, h(M.Y + R3 - R4)));
        }
      }
      EXPECT_EQ(Compare(Frame, Cover), "") << "style " << Style << " at " << Progress;
      EXPECT_EQ(Context.Random.State(), Rnd.State()) << "style " << Style << " draws as many values";
    }
  }
}

}  // namespace
}  // namespace vindral::player
