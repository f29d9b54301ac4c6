-- A whack on a pest: a short puff of dust and bright specks where the blow
-- lands. Every blow runs "gTime = 0;", which lets the puff fire again.

SetTexture("spark.png")
SetBlendMode(kBlendAdditiveAlpha)

pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(48)

pPosition:Init(dLocus + fRange(Vec2(-6, -30), Vec2(6, -18)))
pVelocity:Init(fRange(Vec2(-120, -140), Vec2(120, 20)))
pScale:Init(fRange(0.6, 1.4))
pColor:Init(Color(1, 0.95, 0.6, 1))

pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(Vec3(1, 0.95, 0.6), fFade(pAge, 1, 450, 0)))
Anim(fExpire(fLess(450, pAge)))

gTime = 0

function Update(seconds)
  if gActive then
    if gTime == 0 then
      CreateParticles(16)
    end
    gTime = gTime + seconds * 1000
  end
end
