"""Makes the synthetic well G-7 of this folder: tritium, helium-3, CFC-12 and
SF6 in the outflow of a dispersion model with T = 20 years and PD = 0.15,
sampled 1990-2015 with noise of the size of their errors.

The transport is computed here, independently of ZORVEK's models: the
dispersion model's density g(tau) = sqrt(T / (4 pi PD tau^3))
exp(-(tau - T)^2 / (4 PD T tau)) integrated by Gauss-Legendre quadrature
against each annual step of the input, water before the record tracer-free.
The inputs: the tritium record of tritium.dat, the built-in northern
hemisphere histories of CFC-12 and SF6 (zorvek.atmosphere: Bullister 2015),
CFC-12 dissolved at the recharge conditions of well.toml
(zorvek.water_from_air: Warner & Weiss 1985). Run from this folder:

    PYTHONPATH=<folder of the zorvek package> /usr/bin/python3 generate.py
"""

import numpy as np

import zorvek

T, PD = 20.0, 0.15
HALF_LIFE = 12.32
RECHARGE = dict(temperature=9.0, elevation=300.0, excess_air=2.0)
X, W = np.polynomial.legendre.leggauss(6)


def density(tau):
    return np.sqrt(T / (4 * np.pi * PD * tau**3)) * np.exp(-((tau - T) ** 2) / (4 * PD * T * tau))


def outflow(start, values, t, decay, helium=False):
    """Sum over the steps [start + k, start + k + 1) of value k times the
    integral of g(tau) w(tau) over the transit times that entered in it."""
    total = 0.0
    for k, value in enumerate(values):
        a, b = max(0.0, t - (start + k + 1)), t - (start + k)
        if b <= 0:
            continue
        edges = np.linspace(a, b, 9)
        for lo, hi in zip(edges[:-1], edges[1:]):
            tau = 0.5 * (hi - lo) * X + 0.5 * (hi + lo)
            w = np.exp(-decay * tau)
            total += value * 0.5 * (hi - lo) * np.sum(W * density(tau) * ((1 - w) if helium else w))
    return total


def tritium_record():
    lines = open("tritium.dat").read().split("\n")
    header = lines[1].split()
    return float(header[0]), [float(v) for v in " ".join(lines[2:]).split()]


def write(name, times, values, relative, rng):
    with open(name, "w") as f:
        f.write("time,value\n")
        for t, v in zip(times, values):
            f.write("%.1f,%.6g\n" % (t, v * (1 + relative * rng.standard_normal())))


def main():
    rng = np.random.default_rng(1)
    decay = np.log(2) / HALF_LIFE
    start, h3 = tritium_record()
    samples = np.arange(1990.5, 2015.6, 2.5)
    write("g7-tritium.csv", samples, [outflow(start, h3, t, decay) for t in samples], 0.05, rng)
    write("g7-helium3.csv", samples, [outflow(start, h3, t, decay, helium=True) for t in samples], 0.05, rng)
    cfc_t, cfc = zorvek.atmosphere("CFC-12", "north")
    sf6_t, sf6 = zorvek.atmosphere("SF6", "north")
    air = [outflow(cfc_t[0] - 0.5, cfc, t, 0.0) for t in samples]
    water = [zorvek.water_from_air("CFC-12", x, unit="pmol/kg", **RECHARGE) for x in air]
    write("g7-cfc12.csv", samples, water, 0.03, rng)
    write("g7-sf6.csv", samples, [outflow(sf6_t[0] - 0.5, sf6, t, 0.0) for t in samples], 0.05, rng)


if __name__ == "__main__":
    main()
