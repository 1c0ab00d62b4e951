// NeuQuant: a self-organising network of one neuron per palette entry that
// learns the colours of a sample of the image's pixels.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxQuantizer.h"

namespace vindral {

// Neuron colours are scaled by 16 while learning and return to 0..255 at the end of
// NeuQuantCreate. From then on Neurons is sorted by green, element 3 keeps the palette index, and
// GreenIndex gives the position where a search for a green value starts.
struct NeuQuantNet {
  int NeuronCount = 0, LastNeuron = 0, StartRadius = 0, StartRadiusScaled = 0, AlphaDecrement = 0;
  TPxBitmap* Source = nullptr;
  int64_t ByteCount = 0;
  int SampleFactor = 1;
  std::vector<std::array<int, 4>> Neurons;  // blue, green, red, palette index
  int GreenIndex[256] = {};
  std::vector<int> BiasTable, FrequencyTable, NeighbourWeights;
  int Width = 0, Height = 0;
};

namespace {

// Weights fall off with the square of the distance K from the winner. Alpha 1024, Rad 32 and K 16
// give 1024 * 192 = 196608, three quarters of the 262144 that Move divides by. With Rad 0 the loop
// does not run, so nothing is divided by zero.
void ComputeWeights(NeuQuantNet& Net, int Alpha, int Rad) {
  for (int K = 0; K < Rad && K < static_cast<int>(Net.NeighbourWeights.size()); ++K)
    Net.NeighbourWeights[static_cast<size_t>(K)] = Alpha * (((Rad * Rad - K * K) * 256) / (Rad * Rad));
}

// Returns the neuron with the smallest biased distance, which is the one to move, but credits the
// win to the one with the smallest plain distance. Ties go to the lower index.
int Contest(NeuQuantNet& Net, int B, int G, int R) {
  int BestDist = INT_MAX, BestBiasDist = INT_MAX, Best = -1, BestBias = -1;
  for (int I = 0; I < Net.NeuronCount; ++I) {
    auto& N = Net.Neurons[static_cast<size_t>(I)];
    int Dist = std::abs(N[0] - B) + std::abs(N[1] - G) + std::abs(N[2] - R);
    if (Dist < BestDist) {
      BestDist = Dist;
      Best = I;
    }
    // The bias is shifted as an unsigned number: a negative bias wins.
    int BiasDist = Dist - static_cast<int>(static_cast<uint32_t>(Net.BiasTable[static_cast<size_t>(I)]) >> 12);
    if (BiasDist < BestBiasDist) {
      BestBiasDist = BiasDist;
      BestBias = I;
    }
    // Bias plus 1024 times frequency stays constant for every neuron: what decays here returns as
    // bias, and the win below adds 64 to the frequency and takes 64 * 1024 from the bias.
    int F = Net.FrequencyTable[static_cast<size_t>(I)] >> 10;
    Net.FrequencyTable[static_cast<size_t>(I)] -= F;
    Net.BiasTable[static_cast<size_t>(I)] += F * 1024;
  }
  if (Best >= 0) {
    Net.FrequencyTable[static_cast<size_t>(Best)] += 64;
    Net.BiasTable[static_cast<size_t>(Best)] -= 65536;
  }
  return BestBias;
}

// Moves a neuron towards the sample by Rate / Divisor of the difference: from 1000 towards 2000 at
// 512 / 1024 it lands on 1500. The division truncates, so very small steps become 0.
inline void Move(std::array<int, 4>& N, int B, int G, int R, int64_t Rate, int64_t Divisor) {
  N[0] -= static_cast<int>((static_cast<int64_t>(N[0] - B) * Rate) / Divisor);
  N[1] -= static_cast<int>((static_cast<int64_t>(N[1] - G) * Rate) / Divisor);
  N[2] -= static_cast<int>((static_cast<int64_t>(N[2] - R) * Rate) / Divisor);
}

}  // namespace

// The caller owns the net and releases it with NeuQuantFree. Palette may be null, otherwise it
// receives NetSize entries after clamping to 1..256. An image that is not px24RGB skips the
// learning and yields the initial gray ramp.
NeuQuantNet* NeuQuantCreate(TPxBitmap& Bitmap, TRGB* Palette, int Quality, int NetSize) {
  auto Net = std::make_unique<NeuQuantNet>();
  NetSize = std::clamp(NetSize, 1, 256);
  Net->Source = &Bitmap;
  Net->Width = Bitmap.Width();
  Net->Height = Bitmap.Height();
  int64_t Pixels = static_cast<int64_t>(Net->Width) * Net->Height;
  if (Quality == -1) {
    // Larger images are sampled more thinly: 640 x 480 gives 28.8, rounded to one pixel in 29. An
    // explicit Quality runs from 30 at 0 down to 1 at 100.
    Net->SampleFactor =
        Pixels < 2000 ? 1 : std::clamp(static_cast<int>(std::nearbyint((Pixels - 2000) * 13.0 / 148000 + 2)), 1, 30);
  } else {
    Net->SampleFactor = static_cast<int>((100 - std::clamp(Quality, 0, 100)) / 100.0 * 29) + 1;
  }
  Net->NeuronCount = NetSize;
  Net->LastNeuron = NetSize - 1;
  Net->StartRadius = NetSize >> 3;
  // The radius carries 6 fraction bits so that it can shrink by less than one neuron at a time.
  Net->StartRadiusScaled = Net->StartRadius << 6;
  Net->ByteCount = Pixels * 3;
  Net->Neurons.assign(static_cast<size_t>(NetSize), {0, 0, 0, 0});
  Net->BiasTable.assign(static_cast<size_t>(NetSize), 0);
  Net->FrequencyTable.assign(static_cast<size_t>(NetSize), 65536 / NetSize);
  Net->NeighbourWeights.assign(static_cast<size_t>(std::max(Net->StartRadius, 1)), 0);
  for (int I = 0; I < NetSize; ++I) {
    // The neurons start as evenly spaced grays, 16 apart for 256 neurons, which is one 8-bit
    // level.
    int V = (I << 12) / NetSize;
    Net->Neurons[static_cast<size_t>(I)] = {V, V, V, 0};
  }

  // Learning.
  if (Pixels > 0 && Bitmap.PixelFormat() == px24RGB) {
    Net->AlphaDecrement = 30 + (Net->SampleFactor - 1) / 3;
    int64_t P = Net->ByteCount / 3;
    int64_t Samples = Net->ByteCount / (3 * static_cast<int64_t>(Net->SampleFactor));
    // The rate and radius drop about a hundred times over the run; the minimum of 1 keeps the
    // modulo below from dividing by zero on short runs.
    int64_t Delta = std::max<int64_t>(Samples / 100, 1);
    int Alpha = 1024;
    int Radius = Net->StartRadiusScaled;
    int Rad = Radius >> 6;
    if (Rad <= 1) Rad = 0;
    ComputeWeights(*Net, Alpha, Rad);
    // A prime step that does not divide the pixel count visits every pixel once before it repeats,
    // while spreading the samples over the image.
    int64_t Step = Net->ByteCount % 499 ? 499 : Net->ByteCount % 491 ? 491 : Net->ByteCount % 487 ? 487 : 503;
    int64_t Pos = 0;
    for (int64_t I = 1; I <= Samples; ++I) {
      // In an image with fewer pixels than Step, Pos can stay beyond the end after the single
      // subtraction below; the modulo by the height brings the row back inside.
      int Row = static_cast<int>((Pos / Net->Width) % Net->Height), Column = static_cast<int>(Pos % Net->Width);
      const uint8_t* Px = Bitmap.GetScanline(Row);
      int B = Px ? Px[3 * Column] << 4 : 0, G = Px ? Px[3 * Column + 1] << 4 : 0, R = Px ? Px[3 * Column + 2] << 4 : 0;
      int J = Contest(*Net, B, G, R);
      if (J >= 0) {
        Move(Net->Neurons[static_cast<size_t>(J)], B, G, R, Alpha, 1024);
        if (Rad != 0) {
          // Both limits are exclusive. Winner 5 with Rad 8 moves neurons 4..0 and 6..12, and K
          // stays below Rad, within the weight table.
          int Low = std::max(J - Rad, -1), High = std::min(J + Rad, Net->NeuronCount);
          int Up = J + 1, Down = J - 1, K = 0;
          while (Up < High || Down > Low) {
            ++K;
            int A =
                K < static_cast<int>(Net->NeighbourWeights.size()) ? Net->NeighbourWeights[static_cast<size_t>(K)] : 0;
            if (Up < High) Move(Net->Neurons[static_cast<size_t>(Up++)], B, G, R, A, 262144);
            if (Down > Low) Move(Net->Neurons[static_cast<size_t>(Down--)], B, G, R, A, 262144);
          }
        }
      }
      Pos += Step;
      if (Pos >= P) Pos -= P;
      if (I % Delta == 0) {
        Alpha -= Alpha / Net->AlphaDecrement;
        Radius -= Radius / 30;
        Rad = Radius >> 6;
        if (Rad <= 1) Rad = 0;
        ComputeWeights(*Net, Alpha, Rad);
      }
    }
  }

  // Finish: back to 8 bits, the palette in neuron order.
  for (int I = 0; I < NetSize; ++I) {
    auto& N = Net->Neurons[static_cast<size_t>(I)];
    for (int C = 0; C < 3; ++C) N[C] = std::clamp((N[C] + 8) >> 4, 0, 255);
    // Recorded before the sort, so that a search returns positions of the palette as written, not
    // of the sorted neurons.
    N[3] = I;
    if (Palette) Palette[I] = TRGB{static_cast<uint8_t>(N[0]), static_cast<uint8_t>(N[1]), static_cast<uint8_t>(N[2])};
  }
  // Index by green.
  auto& Neurons = Net->Neurons;
  for (int I = 0; I < NetSize; ++I) {
    int Smallest = I;
    for (int J = I + 1; J < NetSize; ++J)
      if (Neurons[static_cast<size_t>(J)][1] < Neurons[static_cast<size_t>(Smallest)][1]) Smallest = J;
    if (Smallest != I) std::swap(Neurons[static_cast<size_t>(I)], Neurons[static_cast<size_t>(Smallest)]);
  }
  // A green value that occurs points to the middle of its run, a value in a gap to the next higher
  // neuron. Greens 10, 10, 10, 50 give index 1 for 10, 3 for 11..49 and 3 from 50 on.
  int Previous = 0, Start = 0;
  for (int I = 0; I < NetSize; ++I) {
    int G = Neurons[static_cast<size_t>(I)][1];
    if (G != Previous) {
      Net->GreenIndex[Previous] = (Start + I) >> 1;
      for (int V = Previous + 1; V < G; ++V) Net->GreenIndex[V] = I;
      Previous = G;
      Start = I;
    }
  }
  Net->GreenIndex[Previous] = (Start + Net->LastNeuron) >> 1;
  for (int V = Previous + 1; V < 256; ++V) Net->GreenIndex[V] = Net->LastNeuron;
  return Net.release();
}

// Finds the palette entry with the smallest sum of channel differences, walking up and down from
// the GreenIndex start in turn. The green difference alone is a lower bound of that sum, so a
// direction ends once it reaches BestDist.
int NeuQuantIndex(NeuQuantNet* Net, int Color) {
  if (!Net) return 0;
  int R = (Color >> 16) & 0xFF, G = (Color >> 8) & 0xFF, B = Color & 0xFF;
  // Above the largest possible distance, 3 * 255 = 765, so the first neuron examined is accepted.
  int BestDist = 1000, Best = -1;
  int I = Net->GreenIndex[G], J = I - 1;
  const auto& Neurons = Net->Neurons;
  while (I < Net->NeuronCount || J >= 0) {
    if (I < Net->NeuronCount) {
      const auto& N = Neurons[static_cast<size_t>(I)];
      int D = N[1] - G;
      if (D >= BestDist) {
        I = Net->NeuronCount;
      } else {
        ++I;
        // Above the highest green of the net the search starts at the last neuron, where D is
        // negative, hence the absolute value.
        D = std::abs(D) + std::abs(N[0] - B);
        if (D < BestDist) {
          D += std::abs(N[2] - R);
          if (D < BestDist) {
            BestDist = D;
            Best = N[3];
          }
        }
      }
    }
    if (J >= 0) {
      const auto& N = Neurons[static_cast<size_t>(J)];
      int D = G - N[1];
      if (D >= BestDist) {
        J = -1;
      } else {
        --J;
        D = std::abs(D) + std::abs(N[0] - B);
        if (D < BestDist) {
          D += std::abs(N[2] - R);
          if (D < BestDist) {
            BestDist = D;
            Best = N[3];
          }
        }
      }
    }
  }
  return Best < 0 ? 0 : Best;
}

int NeuQuantSampleFactor(const NeuQuantNet* Net) {
  return Net ? Net->SampleFactor : 0;
}

void NeuQuantFree(NeuQuantNet* Net) {
  delete Net;
}

}  // namespace vindral
