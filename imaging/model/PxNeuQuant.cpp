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

void ComputeWeights(NeuQuantNet& net, int alpha, int rad) {
  for (int k = 0; k < rad && k < static_cast<int>(net.NeighbourWeights.size()); ++k)
    net.NeighbourWeights[static_cast<size_t>(k)] = alpha * (((rad * rad - k * k) * 256) / (rad * rad));
}

int Contest(NeuQuantNet& net, int b, int g, int r) {
  int bestDist = INT_MAX, bestBiasDist = INT_MAX, best = -1, bestBias = -1;
  for (int i = 0; i < net.NeuronCount; ++i) {
    auto& n = net.Neurons[static_cast<size_t>(i)];
    int dist = std::abs(n[0] - b) + std::abs(n[1] - g) + std::abs(n[2] - r);
    if (dist < bestDist) {
      bestDist = dist;
      best = i;
    }
    // The bias is shifted as an unsigned number: a negative bias wins.
    int biasDist = dist - static_cast<int>(static_cast<uint32_t>(net.BiasTable[static_cast<size_t>(i)]) >> 12);
    if (biasDist < bestBiasDist) {
      bestBiasDist = biasDist;
      bestBias = i;
    }
    int f = net.FrequencyTable[static_cast<size_t>(i)] >> 10;
    net.FrequencyTable[static_cast<size_t>(i)] -= f;
    net.BiasTable[static_cast<size_t>(i)] += f * 1024;
  }
  if (best >= 0) {
    net.FrequencyTable[static_cast<size_t>(best)] += 64;
    net.BiasTable[static_cast<size_t>(best)] -= 65536;
  }
  return bestBias;
}

inline void Move(std::array<int, 4>& n, int b, int g, int r, int64_t rate, int64_t divisor) {
  n[0] -= static_cast<int>((static_cast<int64_t>(n[0] - b) * rate) / divisor);
  n[1] -= static_cast<int>((static_cast<int64_t>(n[1] - g) * rate) / divisor);
  n[2] -= static_cast<int>((static_cast<int64_t>(n[2] - r) * rate) / divisor);
}

}  // namespace

NeuQuantNet* NeuQuantCreate(TPxBitmap& Bitmap, TRGB* Palette, int Quality, int NetSize) {
  auto net = std::make_unique<NeuQuantNet>();
  NetSize = std::clamp(NetSize, 1, 256);
  net->Source = &Bitmap;
  net->Width = Bitmap.Width();
  net->Height = Bitmap.Height();
  int64_t pixels = static_cast<int64_t>(net->Width) * net->Height;
  if (Quality == -1) {
    net->SampleFactor = pixels < 2000 ? 1
                                      : std::clamp(static_cast<int>(std::nearbyint((pixels - 2000) * 13.0 / 148000 + 2)), 1, 30);
  } else {
    net->SampleFactor = static_cast<int>((100 - std::clamp(Quality, 0, 100)) / 100.0 * 29) + 1;
  }
  net->NeuronCount = NetSize;
  net->LastNeuron = NetSize - 1;
  net->StartRadius = NetSize >> 3;
  net->StartRadiusScaled = net->StartRadius << 6;
  net->ByteCount = pixels * 3;
  net->Neurons.assign(static_cast<size_t>(NetSize), {0, 0, 0, 0});
  net->BiasTable.assign(static_cast<size_t>(NetSize), 0);
  net->FrequencyTable.assign(static_cast<size_t>(NetSize), 65536 / NetSize);
  net->NeighbourWeights.assign(static_cast<size_t>(std::max(net->StartRadius, 1)), 0);
  for (int i = 0; i < NetSize; ++i) {
    int v = (i << 12) / NetSize;
    net->Neurons[static_cast<size_t>(i)] = {v, v, v, 0};
  }

  // Learning.
  if (pixels > 0 && Bitmap.PixelFormat() == px24RGB) {
    net->AlphaDecrement = 30 + (net->SampleFactor - 1) / 3;
    int64_t p = net->ByteCount / 3;
    int64_t samples = net->ByteCount / (3 * static_cast<int64_t>(net->SampleFactor));
    int64_t delta = std::max<int64_t>(samples / 100, 1);
    int alpha = 1024;
    int radius = net->StartRadiusScaled;
    int rad = radius >> 6;
    if (rad <= 1) rad = 0;
    ComputeWeights(*net, alpha, rad);
    int64_t step = net->ByteCount % 499 ? 499 : net->ByteCount % 491 ? 491 : net->ByteCount % 487 ? 487 : 503;
    int64_t pos = 0;
    for (int64_t i = 1; i <= samples; ++i) {
      int row = static_cast<int>((pos / net->Width) % net->Height), column = static_cast<int>(pos % net->Width);
      const uint8_t* px = Bitmap.GetScanline(row);
      int b = px ? px[3 * column] << 4 : 0, g = px ? px[3 * column + 1] << 4 : 0, r = px ? px[3 * column + 2] << 4 : 0;
      int j = Contest(*net, b, g, r);
      if (j >= 0) {
        Move(net->Neurons[static_cast<size_t>(j)], b, g, r, alpha, 1024);
        if (rad != 0) {
          int low = std::max(j - rad, -1), high = std::min(j + rad, net->NeuronCount);
          int up = j + 1, down = j - 1, k = 0;
          while (up < high || down > low) {
            ++k;
            int a = k < static_cast<int>(net->NeighbourWeights.size()) ? net->NeighbourWeights[static_cast<size_t>(k)] : 0;
            if (up < high) Move(net->Neurons[static_cast<size_t>(up++)], b, g, r, a, 262144);
            if (down > low) Move(net->Neurons[static_cast<size_t>(down--)], b, g, r, a, 262144);
          }
        }
      }
      pos += step;
      if (pos >= p) pos -= p;
      if (i % delta == 0) {
        alpha -= alpha / net->AlphaDecrement;
        radius -= radius / 30;
        rad = radius >> 6;
        if (rad <= 1) rad = 0;
        ComputeWeights(*net, alpha, rad);
      }
    }
  }

  // Finish: back to 8 bits, the palette in neuron order.
  for (int i = 0; i < NetSize; ++i) {
    auto& n = net->Neurons[static_cast<size_t>(i)];
    for (int c = 0; c < 3; ++c) n[c] = std::clamp((n[c] + 8) >> 4, 0, 255);
    n[3] = i;
    if (Palette) Palette[i] = TRGB{static_cast<uint8_t>(n[0]), static_cast<uint8_t>(n[1]), static_cast<uint8_t>(n[2])};
  }
  // Index by green.
  auto& neurons = net->Neurons;
  for (int i = 0; i < NetSize; ++i) {
    int smallest = i;
    for (int j = i + 1; j < NetSize; ++j)
      if (neurons[static_cast<size_t>(j)][1] < neurons[static_cast<size_t>(smallest)][1]) smallest = j;
    if (smallest != i) std::swap(neurons[static_cast<size_t>(i)], neurons[static_cast<size_t>(smallest)]);
  }
  int previous = 0, start = 0;
  for (int i = 0; i < NetSize; ++i) {
    int g = neurons[static_cast<size_t>(i)][1];
    if (g != previous) {
      net->GreenIndex[previous] = (start + i) >> 1;
      for (int v = previous + 1; v < g; ++v) net->GreenIndex[v] = i;
      previous = g;
      start = i;
    }
  }
  net->GreenIndex[previous] = (start + net->LastNeuron) >> 1;
  for (int v = previous + 1; v < 256; ++v) net->GreenIndex[v] = net->LastNeuron;
  return net.release();
}

int NeuQuantIndex(NeuQuantNet* Net, int Color) {
  if (!Net) return 0;
  int r = (Color >> 16) & 0xFF, g = (Color >> 8) & 0xFF, b = Color & 0xFF;
  int bestDist = 1000, best = -1;
  int i = Net->GreenIndex[g], j = i - 1;
  const auto& neurons = Net->Neurons;
  while (i < Net->NeuronCount || j >= 0) {
    if (i < Net->NeuronCount) {
      const auto& n = neurons[static_cast<size_t>(i)];
      int d = n[1] - g;
      if (d >= bestDist) {
        i = Net->NeuronCount;
      } else {
        ++i;
        d = std::abs(d) + std::abs(n[0] - b);
        if (d < bestDist) {
          d += std::abs(n[2] - r);
          if (d < bestDist) {
            bestDist = d;
            best = n[3];
          }
        }
      }
    }
    if (j >= 0) {
      const auto& n = neurons[static_cast<size_t>(j)];
      int d = g - n[1];
      if (d >= bestDist) {
        j = -1;
      } else {
        --j;
        d = std::abs(d) + std::abs(n[0] - b);
        if (d < bestDist) {
          d += std::abs(n[2] - r);
          if (d < bestDist) {
            bestDist = d;
            best = n[3];
          }
        }
      }
    }
  }
  return best < 0 ? 0 : best;
}

int NeuQuantSampleFactor(const NeuQuantNet* Net) { return Net ? Net->SampleFactor : 0; }

void NeuQuantFree(NeuQuantNet* Net) { delete Net; }

}  // namespace vindral
