"""Fit the tritium-annual example well and plot the result.

Reads the example's input and observation files, calibrates the
exponential-piston and dispersion models, and draws two panels into
fit_well.png (or the file named as the first argument): the input function,
the best curve of each model and the observations; and the profile of the
objective over T with the 95 % bound.

    scripts/python.sh /tmp/zorvek-py
    PYTHONPATH=/tmp/zorvek-py /usr/bin/python3 examples/python/fit_well.py
"""

import pathlib
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

import zorvek  # noqa: E402

data = pathlib.Path(__file__).resolve().parents[1] / "tritium-annual"
out = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "fit_well.png")

inp = zorvek.read_input(data / "input.dat")
obs = zorvek.read_observations(data / "observations.dat")
result = zorvek.fit(inp, obs, ["exponential-piston", "dispersion"], T=(1.0, 100.0), eta=(1.0, 3.0))

fig, (curves, profile) = plt.subplots(1, 2, figsize=(12, 4.8))
curves.plot(inp.times, inp.values, color="0.7", label="input")
for m in result["models"]:
    best = m["solutions"][0]
    shape = dict(eta=best["eta"]) if best["eta"] is not None else dict(pd=best["pd"])
    sim = zorvek.simulate(inp, m["model"], best["T"], **shape)
    name = ", ".join("%s = %.3g" % kv for kv in [("T", best["T"])] + list(shape.items()))
    curves.plot(sim.times, sim.values, label="%s (%s), SIGMA %.3f" % (m["model"], name, best["sigma"]))
    p = m["profile"]
    profile.plot(p["T"], p["objective"], label=m["model"])
    if m["bound95"] == m["bound95"]:  # not NaN
        profile.axhline(m["bound95"], linestyle=":", color=profile.lines[-1].get_color())
curves.plot(obs.times, obs.values, "o", color="k", label="observations (%s)" % obs.well)
curves.set(yscale="log", xlabel="year", ylabel="tritium [TU]", title=inp.station)
curves.legend(fontsize="small")
profile.set(xscale="log", yscale="log", xlabel="mean transit time T [years]", ylabel="SS",
            title="profile of T (dotted: 95 % bound)")
profile.legend(fontsize="small")
fig.tight_layout()
fig.savefig(out, dpi=100)
print("wrote", out)
for m in result["models"]:
    b = m["solutions"][0]
    print("%-20s T = %7.2f  (95 %%: %.2f - %.2f)  SIGMA = %.3f  ME = %.3f  AICc = %.2f"
          % (m["model"], b["T"], b["T95"][0], b["T95"][1], b["sigma"], b["me"], m["aicc"]))
